/*
 * Carries a StoredSettings to and from the sections of an INI file. Reader and writer share the
 * section names but spell most keys out separately, so a renamed key must change in both. Reading
 * replaces absent keys with the struct's own defaults, and writing goes key by key, with the
 * restore token last through its own function.
 */
#include "settings/stored_settings.h"

#include "core/colour_history.h"
#include "platform/formats/ini_file.h"

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vistrel::settings {
namespace {

constexpr const char* kPosition = "Position";
constexpr const char* kDefault = "Default";
constexpr const char* kScreenCast = "ScreenCast";
constexpr const char* kRestoreToken = "RestoreToken";
constexpr const char* kHistory = "History";
constexpr const char* kColors = "Colors";
// No value read from a file holds a line break: the default that tells a missing key from an empty one.
constexpr std::string_view kMissing = "\n";
constexpr std::string_view kOn = "1";
constexpr std::string_view kOff = "0";

// A sample size written as its plain decimal side, nothing around it.
int sample_size_from(std::string_view text)
{
    int side = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), side);
    // from_chars stops at the first character that is no digit, so the end check is what turns
    // away "7px", which would otherwise read as 7. Empty text and overflow arrive as an error
    // code, and a clean number must still be a size the core accepts.
    if (error != std::errc() || end != text.data() + text.size() || !core::is_sample_size(side)) {
        return core::kDefaultSampleSize;
    }
    return side;
}

}  // namespace

StoredSettings read_settings(const std::filesystem::path& path)
{
    const platform::IniFile ini(path);
    const StoredSettings defaults;
    std::string token = ini.ReadString(kScreenCast, kRestoreToken, "");
    // The grid counts as on only for exactly "1"; other stored text, such as "true", reads as off,
    // while an absent key takes the default. An empty token and an absent one both become nullopt.
    return {
        .left = ini.ReadInteger(kPosition, "Left", defaults.left),
        .top = ini.ReadInteger(kPosition, "Top", defaults.top),
        .height = ini.ReadInteger(kPosition, "Height", defaults.height),
        .width = ini.ReadInteger(kPosition, "width", defaults.width),
        .code = ini.ReadString(kDefault, "Settings", defaults.code),
        .grid = ini.ReadString(kDefault, "Grid", defaults.grid ? kOn : kOff) == kOn,
        .colour_format = core::format_from_key(ini.ReadString(kDefault, "ColorFormat", ""))
                             .value_or(defaults.colour_format),
        .sample_size = sample_size_from(ini.ReadString(kDefault, "SampleSize", "")),
        .history = core::history_from_text(ini.ReadString(kHistory, kColors, "")),
        .restore_token = token.empty() ? std::nullopt : std::optional(std::move(token)),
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
    ini.WriteString(kDefault, "ColorFormat", core::format_key(settings.colour_format));
    ini.WriteString(kDefault, "SampleSize", std::to_string(settings.sample_size));
    // The file is consulted only when the history is empty. A key that is present but blank reads
    // as "", which differs from the line break, so it is still written; an absent key stays
    // absent.
    if (!settings.history.empty() || ini.ReadString(kHistory, kColors, kMissing) != kMissing) {
        ini.WriteString(kHistory, kColors, core::history_text(settings.history));
    }
    // Without a token in the settings, one already in the file stays there.
    if (settings.restore_token) {
        write_restore_token(path, *settings.restore_token);
    }
}

void write_restore_token(const std::filesystem::path& path, std::string_view token)
{
    platform::IniFile(path).WriteSecret(kScreenCast, kRestoreToken, token);
}

}  // namespace vistrel::settings
