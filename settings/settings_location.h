#pragma once

#include <filesystem>
#include <string>

namespace vistrel::settings {

// The settings file's own name, wherever it lives.
inline constexpr const char* kSettingsFileName = "vistrel.ini";

// What decides where the settings file lives, as found on the system.
struct SettingsLocationFacts {
    std::filesystem::path executable_directory;
    bool file_beside_executable = false;  // a vistrel.ini is already there
    bool executable_directory_writable = false;
    std::filesystem::path application_data;  // the system's own settings folder (Windows); empty elsewhere
    std::string xdg_config_home;             // the environment's values; empty when unset
    std::string home;
};

// The settings file: vistrel.ini beside the executable when one is there already or the user may
// write there (the portable use, such as a build folder), otherwise Vistrel\vistrel.ini in the
// system's own settings folder where it has one (%APPDATA% on Windows), or vistrel/vistrel.ini in
// the user's configuration folder: $XDG_CONFIG_HOME, or ~/.config when that is unset, empty or
// relative. Without any absolute configuration folder it stays beside the executable, where a
// write then fails with the real path.
[[nodiscard]] std::filesystem::path settings_location(const SettingsLocationFacts& facts);

// The settings file for an executable in `executable_directory`, on this system and for this user.
[[nodiscard]] std::filesystem::path settings_location(const std::filesystem::path& executable_directory);

}  // namespace vistrel::settings
