/*
 * Builds the readout and caption strings from a point or a colour reference. The plain position
 * text is also the start of the unreadable caption, so the two agree in form. Both colour formats
 * take red, green and blue by shifts of 0, 8 and 16.
 */
#include "core/readout_text.h"

#include <array>

namespace vistrel::core {

ShortText position_text(Point pointer)
{
    ShortText text;
    text.append("X:");
    text.append_int(pointer.x);
    text.append(" Y:");
    text.append_int(pointer.y);
    return text;
}

ShortText unreadable_position_text(Point pointer)
{
    ShortText text = position_text(pointer);
    text.append(" (screen not readable)");
    return text;
}

ShortText unreadable_colour_text()
{
    ShortText text;
    text.append("Screen not readable");
    return text;
}

ShortText nothing_read_text()
{
    ShortText text;
    text.append("Nothing read yet");
    return text;
}

ShortText colour_text(ColorRef colour)
{
    // For 0x00336699 the three shifts give 153, 102 and 51; the mask drops whatever lies above the
    // channel asked for.
    const auto component = [colour](int shift) {
        return static_cast<std::int64_t>((colour >> shift) & 0xFFu);
    };
    ShortText text;
    text.append("R:");
    text.append_int(component(0));
    text.append(" G:");
    text.append_int(component(8));
    text.append(" B:");
    text.append_int(component(16));
    return text;
}

std::string hex_colour_text(ColorRef colour)
{
    constexpr std::array<char, 16> kDigits{'0', '1', '2', '3', '4', '5', '6', '7',
                                           '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
    std::string text = "#";
    // Red sits in the lowest byte of a colour reference, and comes first in the text.
    for (const int shift : {0, 8, 16}) {
        // The high half comes first and is written even when zero, so 10 becomes "0A" and the text
        // is always seven characters long.
        const unsigned component = (colour >> shift) & 0xFFu;
        text += kDigits[component >> 4];
        text += kDigits[component & 0xFu];
    }
    return text;
}

}  // namespace vistrel::core
