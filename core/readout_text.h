#pragma once

#include "core/colour.h"
#include "core/geometry.h"
#include "core/short_text.h"

#include <string>

namespace vistrel::core {

// "X:<x> Y:<y>" for a pointer in screen pixels.
[[nodiscard]] ShortText position_text(Point pointer);

// "R:<r> G:<g> B:<b>" from a colour reference.
[[nodiscard]] ShortText colour_text(ColorRef colour);

// "#RRGGBB" in upper-case hexadecimal from a colour reference, as code and design tools take it.
[[nodiscard]] std::string hex_colour_text(ColorRef colour);

}  // namespace vistrel::core
