#pragma once

#include "core/colour.h"
#include "core/colour_format.h"
#include "core/short_text.h"

#include <optional>

namespace vistrel::core {

// Relative luminance of an sRGB colour, 0 (black) to 1 (white), as WCAG 2.x defines it.
[[nodiscard]] double relative_luminance(ColorRef colour);

// The contrast ratio of two colours, 1 to 21, whichever is lighter.
[[nodiscard]] double contrast_ratio(ColorRef a, ColorRef b);

// The highest WCAG 2.x level a ratio passes: AAA from 7, AA from 4.5, AA for large text from 3.
enum class ContrastLevel { Fail, AaLarge, Aa, Aaa };
[[nodiscard]] ContrastLevel contrast_level(double ratio);

// "4.52:1 AA": the ratio cut to two decimals and the level it passes ("AAA", "AA", "AA large",
// "fail"). The level goes by the ratio itself; cutting keeps the figure from ever reading as a
// threshold the ratio misses.
[[nodiscard]] ShortText contrast_text(ColorRef live, ColorRef held);

// What the readout shows for the live colour: its text in `format`, or, while a colour is held,
// the contrast between the two.
[[nodiscard]] ShortText readout_text(ColorRef live, ColorFormat format, std::optional<ColorRef> held);

}  // namespace vistrel::core
