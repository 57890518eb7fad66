// Feeds arbitrary bytes to the settings reader as the contents of the settings file, reads the
// program's keys the way it does at start, writes the keys back the way it does at close, and
// checks what a reader and a writer must never break.

#include "platform/formats/ini_file.h"
#include "settings/settings_code.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

using vistrel::platform::IniFile;
using vistrel::platform::IniWriteError;

// One file per fuzzing process, in memory where the system has it: every input is written and
// read back, many thousand times a second.
const std::filesystem::path& settings_path()
{
    static const std::filesystem::path path = [] {
        const std::filesystem::path shm = "/dev/shm";
        const std::filesystem::path dir =
            std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path();
        return dir / ("vistrel-fuzz-" + std::to_string(::getpid()) + ".ini");
    }();
    return path;
}

void require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

void write_file(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void fuzz_integer_rules(std::string_view text)
{
    const std::int32_t value = vistrel::platform::profile_string_to_int(text, 0);
    const std::int32_t other = vistrel::platform::profile_string_to_int(text, 1);
    // The default is given only for text that is no number at all.
    require(value == other || (value == 0 && other == 1));
    // A number's own decimal form reads back as the same number.
    if (value == other) {
        require(vistrel::platform::profile_string_to_int(std::to_string(value), 1) == value);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    fuzz_integer_rules(input);

    const std::filesystem::path& path = settings_path();
    write_file(path, input);
    IniFile ini(path);

    // What the program reads at start.
    const std::int32_t left = ini.ReadInteger("Position", "Left", 0);
    ini.ReadInteger("Position", "Top", 0);
    ini.ReadInteger("Position", "Height", 227);
    ini.ReadInteger("Position", "width", 208);
    const std::string code = ini.ReadString("Default", "Settings", "0115");
    require(code.size() <= 2047);
    fuzz_integer_rules(ini.ReadString("Position", "Left", ""));

    // Whatever the stored code holds, it decodes to options the window can take, and those
    // options come back the same through their own code.
    const vistrel::settings::Options options = vistrel::settings::decode_settings_code(code);
    require(options.zoom_factor == 1 || options.zoom_factor == 2 || options.zoom_factor == 4 ||
            options.zoom_factor == 8);
    require(options.interval_ms == 55 || options.interval_ms == 100 || options.interval_ms == 300);
    require(options.border_letter == 'H' || options.border_letter == 'S');
    require(vistrel::settings::decode_settings_code(vistrel::settings::encode_settings_code(options)) ==
            options);

    // What the program writes at close: every write must land and read back, whatever else the
    // file held.
    try {
        ini.WriteInteger("Position", "Left", left ^ 1);
        ini.WriteString("Default", "Settings", "1023S0");
    } catch (const IniWriteError&) {
        std::abort();
    }
    require(ini.ReadInteger("Position", "Left", 0) == (left ^ 1));
    require(ini.ReadString("Default", "Settings", "") == "1023S0");
    return 0;
}
