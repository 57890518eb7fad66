/*
 * Packs the options into a short text, one character each at a fixed position, and reads such a
 * text back without failing on short or unknown input.
 */
#include "settings/settings_code.h"

#include <string>

namespace vistrel::settings {
namespace {

// The first character of a number written in decimal.
char first_digit(int value)
{
    // Enough to tell apart the intervals that decoding knows: 100 gives '1' and 300 gives '3'.
    return std::to_string(value).front();
}

}  // namespace

std::string encode_settings_code(const Options& options)
{
    std::string code;
    code += options.crosshairs ? '1' : '0';
    code += options.always_on_top ? '1' : '0';
    code += first_digit(options.zoom_factor);
    code += first_digit(options.interval_ms);
    code += options.border_letter;
    code += options.menu_bar ? '1' : '0';
    return code;
}

Options decode_settings_code(std::string_view code)
{
    // A position past the end reads as a null character, so the code "1" turns on crosshairs,
    // always-on-top and the menu bar and leaves the rest as Options sets it.
    const auto at = [code](std::size_t position) { return position < code.size() ? code[position] : '\0'; };
    Options options;
    options.crosshairs = at(0) == '1';
    options.always_on_top = at(1) != '0';
    switch (at(2)) {
    case '2':
        options.zoom_factor = 2;
        break;
    case '4':
        options.zoom_factor = 4;
        break;
    case '8':
        options.zoom_factor = 8;
        break;
    default:
        break;
    }
    switch (at(3)) {
    case '1':
        options.interval_ms = 100;
        break;
    case '3':
        options.interval_ms = 300;
        break;
    default:
        break;
    }
    if (at(4) == 'S') {
        options.border_letter = 'S';
    }
    options.menu_bar = at(5) != '0';
    return options;
}

}  // namespace vistrel::settings
