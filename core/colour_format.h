#pragma once

#include "core/colour.h"
#include "core/short_text.h"

#include <optional>
#include <string>
#include <string_view>

namespace vistrel::core {

// The ways the readout writes a colour: "R:30 G:160 B:60", "#1EA03C", "hsl(134, 68%, 37%)",
// "hsv(134, 81%, 63%)", "0.118, 0.627, 0.235" and "oklch(61.8% 0.176 146.3)". HSL and HSV: hue in
// whole degrees 0 to 359, percentages whole, each rounded to the nearest; a grey has hue 0 and
// saturation 0%. OKLCH as CSS writes it: lightness in percent with one decimal, chroma with three,
// hue in degrees with one, and hue 0 for a colour whose chroma is below 0.0005.
enum class ColorFormat { Rgb, Hex, Hsl, Hsv, Float, Oklch };
inline constexpr ColorFormat kColorFormats[] = {ColorFormat::Rgb, ColorFormat::Hex,   ColorFormat::Hsl,
                                                ColorFormat::Hsv, ColorFormat::Float, ColorFormat::Oklch};

// The readout's text for a colour reference in `format`.
[[nodiscard]] ShortText colour_text(ColorRef colour, ColorFormat format);

// What Copy Color Value puts on the clipboard: the readout's text, but "#RRGGBB" for R G B, the form
// code and design tools take.
[[nodiscard]] std::string copied_colour_text(ColorRef colour, ColorFormat format);

// The settings file's word for a format ("rgb", "hex", "hsl", "hsv", "float", "oklch") and back; any other
// word is no format.
[[nodiscard]] std::string_view format_key(ColorFormat format);
[[nodiscard]] std::optional<ColorFormat> format_from_key(std::string_view key);

// Hue in whole degrees (0 to 359) and two whole percentages.
struct HueTriple {
    int hue = 0;
    int first = 0;   // saturation
    int second = 0;  // lightness (HSL) or value (HSV)
    friend bool operator==(const HueTriple&, const HueTriple&) = default;
};
[[nodiscard]] HueTriple to_hsl(ColorRef colour);
[[nodiscard]] HueTriple to_hsv(ColorRef colour);

// An sRGB channel (0 to 255) in linear light, 0 to 1.
[[nodiscard]] double linear_channel(unsigned channel);

// Oklab's lightness (0 to 1), chroma and hue (degrees, 0 up to 360) of an sRGB colour.
struct Oklch {
    double lightness = 0;
    double chroma = 0;
    double hue = 0;
};
[[nodiscard]] Oklch to_oklch(ColorRef colour);

}  // namespace vistrel::core
