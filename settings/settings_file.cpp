#include "ui/unit1.h"

#include "platform/application.h"
#include "platform/ini_file.h"

#include <QAction>
#include <QTimer>

#include <string>

namespace {

constexpr const char* kSettingsFileName = "vistrel.ini";
constexpr const char* kDefaultCode = "0115";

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
    SetBounds(ini.ReadInteger("Position", "Left", 0), Top(), Width(), Height());
    SetBounds(Left(), ini.ReadInteger("Position", "Top", 0), Width(), Height());
    SetBounds(Left(), Top(), Width(), ini.ReadInteger("Position", "Height", 227));
    SetBounds(Left(), Top(), ini.ReadInteger("Position", "width", 208), Height());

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
