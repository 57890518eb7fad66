#pragma once

#include "core/colour.h"
#include "core/colour_format.h"
#include "core/sample_area.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vistrel::settings {

// What the settings file keeps: the window's outer bounds, the settings code and the pixel grid.
// The defaults stand for missing keys.
struct StoredSettings {
    int left = 0;
    int top = 0;
    int height = 227;
    int width = 208;
    std::string code = "0115";
    // A key of its own beside the code, so the code and files written before the grid existed
    // read as they always did.
    bool grid = false;
    // The readout's format and sample size, after the grid; a value the program does not know
    // reads as the default, which the next write puts back.
    core::ColorFormat colour_format = core::ColorFormat::Rgb;
    int sample_size = core::kDefaultSampleSize;
    // The colours last copied or held, newest first, in a section of their own ("[History]
    // Colors=#1EA03C,#FFFFFF"); entries that are no colour, repeats and those past the sixteenth
    // are left out. An empty history is written only over one the file holds.
    std::vector<core::ColorRef> history{};
    // The permission to read the screen that the desktop's screen-cast portal gave (Wayland
    // sessions), in a section of its own after the others; nothing when the file has none, and
    // then nothing is written either.
    std::optional<std::string> restore_token;
    friend bool operator==(const StoredSettings&, const StoredSettings&) = default;
};

// Reads the file; a missing file, section or key gives the defaults.
[[nodiscard]] StoredSettings read_settings(const std::filesystem::path& path);

// Writes the keys one by one, each reaching the file at once, and leaves everything else in the
// file as it was. Throws platform::IniWriteError ("Unable to write to <path>") at the first key
// that cannot be written; the keys after it are not written. The grid, the readout's keys, the
// history and the restore token come last, so a failed write never stops one of the keys every
// version of the program writes.
void write_settings(const std::filesystem::path& path, const StoredSettings& settings);

// Writes the restore token alone and leaves every other byte of the file as it was, but for its
// group's and others' permissions, which it loses: the token is a secret. The portal spends a token
// at each start and hands a new one: kept at once, it outlives a crash or a kill. Throws
// platform::IniWriteError as write_settings does, and for a token holding a line break, which
// cannot be kept: the spent token before it is then removed, never to be presented again.
void write_restore_token(const std::filesystem::path& path, std::string_view token);

}  // namespace vistrel::settings
