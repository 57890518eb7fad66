/*
 * Checks the command line in two layers. The first test feeds argument lists to parse_command_line
 * and compares the action and error text it returns. The second goes through answer_command_line
 * with string streams in place of the real output, and checks which stream gets the text and which
 * exit code comes back.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vistrel::platform {
namespace {

using Action = CommandLineRequest::Action;

TEST(CommandLine, TakesHelpAndVersionAndRefusesEverythingElse)
{
    // The first argument is the program's name. An unknown option wins over a valid --help beside
    // it, and after a bare -- even --help counts as a plain argument, which is refused.
    const struct {
        std::vector<std::string> arguments;
        Action action;
        std::string error;
    } cases[] = {
        {{"vistrel"}, Action::Run, ""},
        {{"vistrel", "--help"}, Action::Help, ""},
        {{"vistrel", "-h"}, Action::Help, ""},
        {{"vistrel", "--version"}, Action::Version, ""},
        {{"vistrel", "-v"}, Action::Version, ""},
        {{"vistrel", "--bogus"}, Action::Misuse, "Unknown option 'bogus'."},
        {{"vistrel", "-x"}, Action::Misuse, "Unknown option 'x'."},
        {{"vistrel", "--help", "--bogus"}, Action::Misuse, "Unknown option 'bogus'."},
        {{"vistrel", "--version=2"}, Action::Misuse, "Unexpected value after '--version'."},
        {{"vistrel", "settings.ini"}, Action::Misuse, "Unexpected argument 'settings.ini'."},
        {{"vistrel", "--", "--help"}, Action::Misuse, "Unexpected argument '--help'."},
    };
    for (const auto& [arguments, action, error] : cases) {
        const CommandLineRequest request = parse_command_line(arguments);
        // Labels a failure with the first real argument only, so the two rows that begin with
        // --help print the same label.
        const std::string shown = arguments.size() > 1 ? arguments[1] : "(none)";
        EXPECT_EQ(request.action, action) << shown;
        EXPECT_EQ(request.error, error) << shown;
    }
}

// An empty exit_code means that the command line asked for no answer and the program should go on
// to run.
struct Answer {
    std::optional<int> exit_code;
    std::string out;
    std::string err;
};

// Unlike the argv of main, this array has no null pointer at its end, so the count is the only
// bound.
Answer answer(std::vector<const char*> argv)
{
    std::ostringstream out;
    std::ostringstream err;
    const std::optional<int> exit_code =
        answer_command_line(static_cast<int>(argv.size()), argv.data(), out, err);
    return {exit_code, out.str(), err.str()};
}

TEST(CommandLine, AnswersOnTheRightStreamWithTheRightExitCode)
{
    const Answer run = answer({"vistrel"});
    EXPECT_EQ(run.exit_code, std::nullopt);
    EXPECT_EQ(run.out + run.err, "");

    const Answer help = answer({"vistrel", "--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.out, usage_text());
    EXPECT_EQ(help.err, "");
    EXPECT_TRUE(help.out.starts_with("Usage: vistrel ")) << help.out;

    const Answer version = answer({"vistrel", "--version"});
    EXPECT_EQ(version.exit_code, 0);
    // The version CMake defines, the commit when built from a checkout, then the licence.
    EXPECT_TRUE(version.out.starts_with("Vistrel " VISTREL_VERSION "\n") ||
                version.out.starts_with("Vistrel " VISTREL_VERSION " (commit "))
        << version.out;
    // The leading line break requires the licence to start a line of its own; the help text below
    // may have it anywhere.
    EXPECT_NE(version.out.find(
                  "\nFree software under the GNU General Public License, version 3 or any later version"),
              std::string::npos)
        << version.out;
    EXPECT_NE(help.out.find("GNU General Public License, version 3 or any later version"), std::string::npos);
    EXPECT_EQ(version.err, "");

    const Answer misuse = answer({"vistrel", "--bogus"});
    EXPECT_EQ(misuse.exit_code, 2);
    EXPECT_EQ(misuse.out, "");
    EXPECT_EQ(misuse.err, "vistrel: Unknown option 'bogus'.\n" + usage_text());
}

}  // namespace
}  // namespace vistrel::platform
