/*
 * Keeps a short list of recent colours without repeats and converts it to and from text. The
 * caller owns the list; nothing is held between calls. Saved text is split at commas and each
 * piece goes through the strict hex parser, so bad entries drop out while good ones keep their
 * order. Palette export writes colours in one of three layouts, and a file name's suffix can be
 * mapped back to its layout.
 */
#include "core/colour_history.h"

#include "core/readout_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace vistrel::core {
namespace {

// "%3d" for a channel, as GIMP writes its own palettes: the columns line up.
std::string padded_channel(unsigned channel)
{
    // The channel must be at most 999, or the unsigned subtraction below wraps to a huge count.
    // Callers mask to 0 to 255: 30 gets one space in front, 5 gets two.
    std::string text = std::to_string(channel);
    return std::string(3 - text.size(), ' ') + text;
}

}  // namespace

void remember_colour(std::vector<ColorRef>& history, ColorRef colour)
{
    // Erasing before inserting keeps the colour from standing twice; one already in the list just
    // moves to the front and the length stays the same.
    std::erase(history, colour);
    history.insert(history.begin(), colour);
    if (history.size() > kHistoryLength) {
        history.resize(kHistoryLength);
    }
}

std::optional<ColorRef> colour_from_hex(std::string_view text)
{
    if (text.size() != 7 || text.front() != '#') {
        return std::nullopt;
    }
    ColorRef colour = 0;
    // Red comes first in the text and goes to the lowest byte.
    for (int channel = 0; channel < 3; ++channel) {
        const char* first = text.data() + 1 + 2 * channel;
        unsigned value = 0;
        const auto [end, error] = std::from_chars(first, first + 2, value, 16);
        // Parsing stops without an error at a character that is no hex digit, so "1G" would read
        // as 1; the end pointer shows that both digits were used.
        if (error != std::errc() || end != first + 2) {
            return std::nullopt;
        }
        // "#1EA03C" builds up as 0x1E, then 0xA0 shifted by 8, then 0x3C shifted by 16: 0x3CA01E.
        colour |= value << (8 * channel);
    }
    return colour;
}

std::string history_text(std::span<const ColorRef> history)
{
    std::string text;
    for (const ColorRef colour : history) {
        if (!text.empty()) {
            text += ',';
        }
        text += hex_colour_text(colour);
    }
    return text;
}

std::vector<ColorRef> history_from_text(std::string_view text)
{
    std::vector<ColorRef> history;
    // The limit counts colours kept, so skipped entries take up no place.
    while (!text.empty() && history.size() < kHistoryLength) {
        const std::size_t comma = text.find(',');
        std::string_view entry = text.substr(0, comma);
        // Spaces after a comma are how a person would write the list by hand.
        const std::size_t first = entry.find_first_not_of(" \t");
        entry = first == std::string_view::npos ? std::string_view() : entry.substr(first);
        // For a blank entry the search gives npos, and adding 1 wraps it to 0, which leaves an
        // empty entry that the parser rejects.
        entry = entry.substr(0, entry.find_last_not_of(" \t") + 1);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        const std::optional<ColorRef> colour = colour_from_hex(entry);
        if (colour && std::ranges::find(history, *colour) == history.end()) {
            history.push_back(*colour);
        }
    }
    return history;
}

std::string_view palette_suffix(PaletteFormat format)
{
    switch (format) {
    case PaletteFormat::Gpl:
        return "gpl";
    case PaletteFormat::Css:
        return "css";
    case PaletteFormat::Json:
        return "json";
    }
    return "gpl";
}

std::optional<PaletteFormat> palette_format_of(std::string_view file_name)
{
    const std::size_t dot = file_name.rfind('.');
    if (dot == std::string_view::npos) {
        return std::nullopt;
    }
    std::string suffix(file_name.substr(dot + 1));
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char may hold in non-ASCII names.
    std::ranges::transform(suffix, suffix.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const PaletteFormat format : kPaletteFormats) {
        if (palette_suffix(format) == suffix) {
            return format;
        }
    }
    return std::nullopt;
}

std::string palette_text(std::span<const ColorRef> colours, PaletteFormat format)
{
    std::string text;
    switch (format) {
    case PaletteFormat::Gpl:
        text = "GIMP Palette\nName: Vistrel\nColumns: 0\n#\n";
        for (const ColorRef colour : colours) {
            text += padded_channel(colour & 0xFFu) + ' ' + padded_channel(colour >> 8 & 0xFFu) + ' ' +
                    padded_channel(colour >> 16 & 0xFFu) + '\t' + hex_colour_text(colour) + '\n';
        }
        return text;
    case PaletteFormat::Css:
        // Custom properties belong in a rule; :root makes them reachable from the whole page.
        text = ":root {\n";
        for (std::size_t i = 0; i < colours.size(); ++i) {
            text += "  --color-" + std::to_string(i + 1) + ": " + hex_colour_text(colours[i]) + ";\n";
        }
        return text + "}\n";
    case PaletteFormat::Json:
        text = "[";
        for (std::size_t i = 0; i < colours.size(); ++i) {
            // The separator goes before all but the first entry, so no trailing comma breaks the
            // JSON, and an empty list gives "[]".
            text += (i == 0 ? "\"" : ", \"") + hex_colour_text(colours[i]) + '"';
        }
        return text + "]\n";
    }
    return text;
}

}  // namespace vistrel::core
