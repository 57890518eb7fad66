#include "core/colour_format.h"

#include "core/readout_text.h"

#include <algorithm>
#include <cmath>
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

// A number of at least 0 given in units of 10^-decimals, written with that many decimals
// (1 to 3): 118 and 3 give "0.118".
void append_decimal(ShortText& text, std::int64_t units, int decimals)
{
    std::int64_t scale = 1;
    for (int i = 0; i < decimals; ++i) {
        scale *= 10;
    }
    text.append_int(units / scale);
    text.append(".");
    char digits[3] = {};
    std::int64_t rest = units % scale;
    for (int i = decimals; i-- > 0;) {
        digits[i] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    }
    text.append({digits, static_cast<std::size_t>(decimals)});
}

// A channel as a fraction of 255 with three decimals: "0.118", "1.000".
void append_fraction(ShortText& text, int channel)
{
    append_decimal(text, rounded_ratio(1000LL * channel, 255), 3);
}

// "oklch(62.8% 0.258 29.2)". A chroma too small to show has no hue worth naming: written as 0,
// as CSS does for a powerless hue.
void append_oklch(ShortText& text, ColorRef colour)
{
    const Oklch oklch = to_oklch(colour);
    text.append("oklch(");
    append_decimal(text, std::max(std::llround(oklch.lightness * 1000.0), 0LL), 1);
    text.append("% ");
    append_decimal(text, std::llround(oklch.chroma * 1000.0), 3);
    text.append(" ");
    if (oklch.chroma < 0.0005) {
        text.append("0");
    } else {
        append_decimal(text, std::llround(oklch.hue * 10.0) % 3600, 1);
    }
    text.append(")");
}

}  // namespace

double linear_channel(unsigned channel)
{
    const double encoded = channel / 255.0;
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

Oklch to_oklch(ColorRef colour)
{
    const double r = linear_channel(colour & 0xFFu);
    const double g = linear_channel(colour >> 8 & 0xFFu);
    const double b = linear_channel(colour >> 16 & 0xFFu);
    // Oklab's published matrices: linear sRGB to cone responses, then their cube roots to
    // lightness and the two opponent axes.
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    const double lightness = 0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s;
    const double a = 1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s;
    const double bb = 0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s;
    constexpr double kDegreesPerRadian = 57.295779513082320876798;
    double hue = std::atan2(bb, a) * kDegreesPerRadian;
    if (hue < 0) {
        hue += 360.0;
    }
    return {.lightness = lightness, .chroma = std::hypot(a, bb), .hue = hue};
}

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
    case ColorFormat::Oklch:
        append_oklch(text, colour);
        return text;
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
    case ColorFormat::Oklch:
        return "oklch";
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
