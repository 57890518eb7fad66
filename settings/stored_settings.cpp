#include "settings/stored_settings.h"

#include "platform/formats/ini_file.h"

#include <string_view>

namespace vistrel::settings {
namespace {

constexpr const char* kPosition = "Position";
constexpr const char* kDefault = "Default";
constexpr std::string_view kOn = "1";
constexpr std::string_view kOff = "0";

}  // namespace

StoredSettings read_settings(const std::filesystem::path& path)
{
    const platform::IniFile ini(path);
    const StoredSettings defaults;
    return {
        .left = ini.ReadInteger(kPosition, "Left", defaults.left),
        .top = ini.ReadInteger(kPosition, "Top", defaults.top),
        .height = ini.ReadInteger(kPosition, "Height", defaults.height),
        .width = ini.ReadInteger(kPosition, "width", defaults.width),
        .code = ini.ReadString(kDefault, "Settings", defaults.code),
        .grid = ini.ReadString(kDefault, "Grid", defaults.grid ? kOn : kOff) == kOn,
    };
}

void write_settings(const std::filesystem::path& path, const StoredSettings& settings)
{
    platform::IniFile ini(path);
    ini.WriteInteger(kPosition, "Left", settings.left);
    ini.WriteInteger(kPosition, "Top", settings.top);
    ini.WriteInteger(kPosition, "Height", settings.height);
    ini.WriteInteger(kPosition, "width", settings.width);
    ini.WriteString(kDefault, "Settings", settings.code);
    ini.WriteString(kDefault, "Grid", settings.grid ? kOn : kOff);
}

}  // namespace vistrel::settings
