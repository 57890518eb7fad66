/*
 * Chooses the path of the settings file in two stages. The one-argument overload collects facts
 * from the disk and the environment, and the other decides from those facts alone, so every rule
 * of precedence can be tried with made-up values.
 */
#include "settings/settings_location.h"

#include "platform/file_system.h"

#include <cstdlib>
#include <system_error>

namespace vistrel::settings {

namespace {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    // A string built from a null pointer is undefined behaviour, so an unset variable becomes an
    // empty string here.
    return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

std::filesystem::path settings_location(const SettingsLocationFacts& facts)
{
    const std::filesystem::path beside = facts.executable_directory / kSettingsFileName;
    if (facts.file_beside_executable || facts.executable_directory_writable) {
        return beside;
    }
    if (facts.application_data.is_absolute()) {
        return facts.application_data / "Vistrel" / kSettingsFileName;
    }
    // Relative values are ignored: the working directory plays no part in where the file lives.
    std::filesystem::path config_home = facts.xdg_config_home;
    // An empty path is not absolute, so unset, empty and relative values all fall through to the
    // home directory: "/home/user" gives "/home/user/.config/vistrel/vistrel.ini".
    if (!config_home.is_absolute()) {
        const std::filesystem::path home = facts.home;
        if (!home.is_absolute()) {
            return beside;
        }
        config_home = home / ".config";
    }
    return config_home / "vistrel" / kSettingsFileName;
}

std::filesystem::path settings_location(const std::filesystem::path& executable_directory)
{
    // With an error code, exists() reports a failed lookup as false instead of throwing a
    // filesystem_error.
    std::error_code error;
    return settings_location(SettingsLocationFacts{
        .executable_directory = executable_directory,
        .file_beside_executable = std::filesystem::exists(executable_directory / kSettingsFileName, error),
        .executable_directory_writable = platform::directory_writable(executable_directory),
        .application_data = platform::application_data_directory(),
        .xdg_config_home = environment("XDG_CONFIG_HOME"),
        .home = environment("HOME"),
    });
}

}  // namespace vistrel::settings
