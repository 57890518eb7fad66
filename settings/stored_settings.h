#pragma once

#include <filesystem>
#include <string>

namespace vistrel::settings {

// What the settings file keeps: the window's outer bounds and the settings code. The defaults
// stand for missing keys.
struct StoredSettings {
    int left = 0;
    int top = 0;
    int height = 227;
    int width = 208;
    std::string code = "0115";
    friend bool operator==(const StoredSettings&, const StoredSettings&) = default;
};

// Reads the file; a missing file, section or key gives the defaults.
[[nodiscard]] StoredSettings read_settings(const std::filesystem::path& path);

// Writes the keys one by one, each reaching the file at once, and leaves everything else in the
// file as it was. Throws platform::IniWriteError ("Unable to write to <path>") at the first key
// that cannot be written; the keys after it are not written.
void write_settings(const std::filesystem::path& path, const StoredSettings& settings);

}  // namespace vistrel::settings
