#include "ui/unit1.h"

#include "platform/ini_file.h"

#include <QAction>
#include <QCoreApplication>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>

namespace {

constexpr const char* kSettingsFileName = "vistrel.ini";
constexpr const char* kDefaultCode = "0115";
constexpr int kDefaultLeft = 0;
constexpr int kDefaultTop = 0;
constexpr int kDefaultHeight = 227;
constexpr int kDefaultWidth = 208;

// The first character of a number written in decimal.
char first_digit(int value)
{
    return std::to_string(value).front();
}

}  // namespace

std::filesystem::path TForm1::settings_path() const
{
    return m_services.settings_directory / kSettingsFileName;
}

void TForm1::save_data()
{
    vistrel::platform::IniFile ini(settings_path());
    std::string code;
    code += Crosshairs1->isChecked() ? '1' : '0';
    code += AlwaysonTop1->isChecked() ? '1' : '0';
    code += first_digit(magnifier.zoom_factor);
    code += first_digit(Timer1->interval());
    code += ToggleBorder1->text().toLatin1().front();
    code += View1->isVisible() ? '1' : '0';
    ini.WriteInteger("Position", "Left", Left());
    ini.WriteInteger("Position", "Top", Top());
    ini.WriteInteger("Position", "Height", Height());
    ini.WriteInteger("Position", "width", Width());
    ini.WriteString("Default", "Settings", code);
}

void TForm1::load_data()
{
    const vistrel::platform::IniFile ini(settings_path());
    const auto read = [&ini](const char* key, int default_value, int lowest, int highest) {
        return std::clamp(ini.ReadInteger("Position", key, default_value), lowest, highest);
    };
    // Stored bounds are brought within what the window system can take: X keeps positions in
    // 16 bits, a window is never larger than the whole desktop, and it keeps at least one pixel
    // of client area, since Qt takes a window sized to nothing off the screen.
    const QSize smallest = frameGeometry().size() - size() + QSize(1, 1);
    const QSize largest = screen()->virtualSize().expandedTo(smallest);
    SetBounds(read("Left", kDefaultLeft, INT16_MIN, INT16_MAX), Top(), Width(), Height());
    SetBounds(Left(), read("Top", kDefaultTop, INT16_MIN, INT16_MAX), Width(), Height());
    SetBounds(Left(), Top(), Width(), read("Height", kDefaultHeight, smallest.height(), largest.height()));
    SetBounds(Left(), Top(), read("width", kDefaultWidth, smallest.width(), largest.width()), Height());

    // Each option is restored only where the code differs from the designed start state, by the
    // command a user would give; a character that is missing or unknown restores nothing.
    const std::string code = ini.ReadString("Default", "Settings", kDefaultCode);
    const auto at = [&code](std::size_t position) { return position < code.size() ? code[position] : '\0'; };
    if (at(0) == '1') {
        Crosshairs1Click();
    }
    if (at(1) == '0') {
        AlwaysonTop1Click();
    }
    switch (at(2)) {
    case '2':
        changezoomfactor(N21);
        break;
    case '4':
        changezoomfactor(N41);
        break;
    case '8':
        changezoomfactor(N81);
        break;
    default:
        break;
    }
    switch (at(3)) {
    case '1':
        Medium1Click();
        break;
    case '3':
        Slow1Click();
        break;
    default:
        break;
    }
    if (at(4) == 'S') {
        magnifier.hide_border_at_start = true;
    }
    if (at(5) == '0') {
        HideMenu1Click();
    }
}

bool TForm1::FormCloseQuery()
{
    save_data();
    return true;
}

void TForm1::query_end_session()
{
    // Until the first activation has read the stored settings back, writing would replace them
    // with the designed ones; after the close they have been written already.
    if (magnifier.first_activate || m_closed) {
        return;
    }
    try {
        save_data();
    } catch (const std::exception&) {
        // The session ends whether or not the file could be written.
    }
}

void TForm1::end_session()
{
    query_end_session();
    QCoreApplication::exit(0);
}
