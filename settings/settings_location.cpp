#include "settings/settings_location.h"

#include <cstdlib>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace vistrel::settings {

namespace {

constexpr const char* kFileName = "vistrel.ini";

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

std::filesystem::path settings_location(const SettingsLocationFacts& facts)
{
    const std::filesystem::path beside = facts.executable_directory / kFileName;
    if (facts.file_beside_executable || facts.executable_directory_writable) {
        return beside;
    }
    // Relative values are ignored: the working directory plays no part in where the file lives.
    std::filesystem::path config_home = facts.xdg_config_home;
    if (!config_home.is_absolute()) {
        const std::filesystem::path home = facts.home;
        if (!home.is_absolute()) {
            return beside;
        }
        config_home = home / ".config";
    }
    return config_home / "vistrel" / kFileName;
}

std::filesystem::path settings_location(const std::filesystem::path& executable_directory)
{
    std::error_code error;
    return settings_location(SettingsLocationFacts{
        .executable_directory = executable_directory,
        .file_beside_executable = std::filesystem::exists(executable_directory / kFileName, error),
        // With the effective user's rights, which the write itself has; access() alone would ask
        // about the real user. Read-only file systems count as not writable.
        .executable_directory_writable =
            ::faccessat(AT_FDCWD, executable_directory.c_str(), W_OK | X_OK, AT_EACCESS) == 0,
        .xdg_config_home = environment("XDG_CONFIG_HOME"),
        .home = environment("HOME"),
    });
}

}  // namespace vistrel::settings
