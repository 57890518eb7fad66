#pragma once

#include "core/colour.h"
#include "core/geometry.h"
#include "core/short_text.h"

namespace vistrel::core {

// "X:<x> Y:<y>" for a pointer in screen pixels.
[[nodiscard]] ShortText position_text(Point pointer);

// "R:<r> G:<g> B:<b>" from a colour reference.
[[nodiscard]] ShortText colour_text(ColorRef colour);

}  // namespace vistrel::core
