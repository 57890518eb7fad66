#include "core/colour_format.h"

#include "core/readout_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace vistrel::core {
namespace {

struct Channels {
    int red;
    int green;
    int blue;
};

Channels channels_of(ColorRef colour)
{
    return {static_cast<int>(colour & 0xFFu), static_cast<int>(colour >> 8 & 0xFFu),
            static_cast<int>(colour >> 16 & 0xFFu)};
}

// numerator / denominator rounded to the nearest whole number, halves up; both at least 0 and the
// denominator above 0. Whole numbers keep the rounding exact where floating point could land a
// hair below a half.
int rounded_ratio(std::int64_t numerator, std::int64_t denominator)
{
    return static_cast<int>((2 * numerator + denominator) / (2 * denominator));
}

// The hue of a colour whose largest and smallest channels are `largest` and `smallest`, in whole
// degrees 0 to 359; 0 for a grey.
int hue_of(Channels c, int largest, int smallest)
{
    const int spread = largest - smallest;
    if (spread == 0) {
        return 0;
    }
    // Sixty degrees per unit of the hexagon's side, from red (0), green (120) or blue (240).
    std::int64_t sixtieths = 0;
    if (largest == c.red) {
        sixtieths = 60LL * (c.green - c.blue) + (c.green < c.blue ? 360LL * spread : 0);
    } else if (largest == c.green) {
        sixtieths = 60LL * (c.blue - c.red) + 120LL * spread;
    } else {
        sixtieths = 60LL * (c.red - c.green) + 240LL * spread;
    }
    return rounded_ratio(sixtieths, spread) % 360;
}

void append_hue_triple(ShortText& text, std::string_view name, HueTriple triple)
{
    text.append(name);
    text.append("(");
    text.append_int(triple.hue);
    text.append(", ");
    text.append_int(triple.first);
    text.append("%, ");
    text.append_int(triple.second);
    text.append("%)");
}

// A channel as a fraction of 255 with three decimals: "0.118", "1.000".
void append_fraction(ShortText& text, int channel)
{
    const int thousandths = rounded_ratio(1000LL * channel, 255);
    text.append_int(thousandths / 1000);
    text.append(".");
    const int decimals = thousandths % 1000;
    const char digits[] = {static_cast<char>('0' + decimals / 100),
                           static_cast<char>('0' + decimals / 10 % 10),
                           static_cast<char>('0' + decimals % 10)};
    text.append({digits, 3});
}

}  // namespace

HueTriple to_hsl(ColorRef colour)
{
    const Channels c = channels_of(colour);
    const int largest = std::max({c.red, c.green, c.blue});
    const int smallest = std::min({c.red, c.green, c.blue});
    const int spread = largest - smallest;
    // Lightness is the mean of the extremes; saturation the spread over what that lightness allows.
    const int room = 255 - std::abs(largest + smallest - 255);
    return {
        .hue = hue_of(c, largest, smallest),
        .first = room == 0 ? 0 : rounded_ratio(100LL * spread, room),
        .second = rounded_ratio(100LL * (largest + smallest), 510),
    };
}

HueTriple to_hsv(ColorRef colour)
{
    const Channels c = channels_of(colour);
    const int largest = std::max({c.red, c.green, c.blue});
    const int smallest = std::min({c.red, c.green, c.blue});
    return {
        .hue = hue_of(c, largest, smallest),
        .first = largest == 0 ? 0 : rounded_ratio(100LL * (largest - smallest), largest),
        .second = rounded_ratio(100LL * largest, 255),
    };
}

ShortText colour_text(ColorRef colour, ColorFormat format)
{
    ShortText text;
    switch (format) {
    case ColorFormat::Rgb:
        return colour_text(colour);
    case ColorFormat::Hex:
        text.append(hex_colour_text(colour));
        return text;
    case ColorFormat::Hsl:
        append_hue_triple(text, "hsl", to_hsl(colour));
        return text;
    case ColorFormat::Hsv:
        append_hue_triple(text, "hsv", to_hsv(colour));
        return text;
    case ColorFormat::Float: {
        const Channels c = channels_of(colour);
        append_fraction(text, c.red);
        text.append(", ");
        append_fraction(text, c.green);
        text.append(", ");
        append_fraction(text, c.blue);
        return text;
    }
    }
    return colour_text(colour);
}

std::string copied_colour_text(ColorRef colour, ColorFormat format)
{
    if (format == ColorFormat::Rgb) {
        return hex_colour_text(colour);
    }
    return std::string(colour_text(colour, format).view());
}

std::string_view format_key(ColorFormat format)
{
    switch (format) {
    case ColorFormat::Rgb:
        return "rgb";
    case ColorFormat::Hex:
        return "hex";
    case ColorFormat::Hsl:
        return "hsl";
    case ColorFormat::Hsv:
        return "hsv";
    case ColorFormat::Float:
        return "float";
    }
    return "rgb";
}

std::optional<ColorFormat> format_from_key(std::string_view key)
{
    for (const ColorFormat format : kColorFormats) {
        if (format_key(format) == key) {
            return format;
        }
    }
    return std::nullopt;
}

}  // namespace vistrel::core
