/*
 * Turns the program's arguments into either an answer printed at once or the go-ahead to start.
 * The arguments are first parsed into a request, and the request then decides which text goes to
 * which stream and what exit code comes back. An empty result tells the caller to carry on
 * starting.
 */
#include "platform/command_line.h"

#include "platform/version.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

#include <ostream>

namespace vistrel::platform {

CommandLineRequest parse_command_line(const std::vector<std::string>& arguments)
{
    QStringList list;
    for (const std::string& argument : arguments) {
        list.append(QString::fromLocal8Bit(argument));
    }
    // Qt's own options (-platform, -display…) are not taken: QApplication would read them only
    // after this check, and the environment (QT_QPA_PLATFORM, DISPLAY) does the same.
    QCommandLineParser parser;
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(version);
    // parse() only reports failure, whereas process() would print its own message and end the
    // program; this way the caller keeps control of the stream and the exit code.
    if (!parser.parse(list)) {
        return {CommandLineRequest::Action::Misuse, parser.errorText().toStdString()};
    }
    // Checked ahead of the options, so a stray word makes the whole line a misuse: `--help extra`
    // gives the error and exit code 2, not a plain help answer.
    if (!parser.positionalArguments().isEmpty()) {
        return {CommandLineRequest::Action::Misuse,
                "Unexpected argument '" + parser.positionalArguments().constFirst().toStdString() + "'."};
    }
    // Help is tested first and so wins when both options are given.
    if (parser.isSet(help)) {
        return {CommandLineRequest::Action::Help, {}};
    }
    if (parser.isSet(version)) {
        return {CommandLineRequest::Action::Version, {}};
    }
    return {};
}

std::string usage_text()
{
    return "Usage: vistrel [--help | --version]\n"
           "A screen magnifier: a small window that shows the screen around the mouse pointer\n"
           "enlarged, with the colour of the pixel under the pointer.\n"
           "\n"
           "Options:\n"
           "  -h, --help     show this help and exit\n"
           "  -v, --version  show the version and exit\n"
           "\n"
           "Needs an X display ($DISPLAY). The settings are kept in vistrel.ini beside the\n"
           "executable when that folder is writable or already holds the file, otherwise in\n"
           "$XDG_CONFIG_HOME/vistrel/vistrel.ini (~/.config/vistrel/vistrel.ini).\n"
           "The keys are listed in vistrel(1).\n"
           "\n" +
           licence_notice() + "\n";
}

std::string version_text()
{
    return version_line() + "\n" + licence_notice() + "\n";
}

std::optional<int> answer_command_line(int argc, const char* const* argv, std::ostream& out,
                                       std::ostream& err)
{
    const CommandLineRequest request = parse_command_line(std::vector<std::string>(argv, argv + argc));
    switch (request.action) {
    case CommandLineRequest::Action::Run:
        return std::nullopt;
    case CommandLineRequest::Action::Help:
        out << usage_text() << std::flush;
        return 0;
    case CommandLineRequest::Action::Version:
        out << version_text() << std::flush;
        return 0;
    case CommandLineRequest::Action::Misuse:
        err << "vistrel: " << request.error << '\n' << usage_text() << std::flush;
        return 2;
    }
    // Reached only if the action holds a value outside its enumerators, which then counts as a
    // misuse.
    return 2;
}

}  // namespace vistrel::platform
