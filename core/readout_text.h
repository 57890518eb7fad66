#pragma once

#include "core/colour.h"
#include "core/geometry.h"
#include "core/short_text.h"

#include <string>

namespace vistrel::core {

// "X:<x> Y:<y>" for a pointer in screen pixels.
[[nodiscard]] ShortText position_text(Point pointer);

// The caption while the pointer is where the screen cannot be read:
// "X:<x> Y:<y> (screen not readable)".
[[nodiscard]] ShortText unreadable_position_text(Point pointer);

// The readout's text there, in place of a colour.
[[nodiscard]] ShortText unreadable_colour_text();

// The readout's text before anything could be read: the pointer's place is not known yet.
[[nodiscard]] ShortText nothing_read_text();

// "R:<r> G:<g> B:<b>" from a colour reference.
[[nodiscard]] ShortText colour_text(ColorRef colour);

// "#RRGGBB" in upper-case hexadecimal from a colour reference, as code and design tools take it.
[[nodiscard]] std::string hex_colour_text(ColorRef colour);

}  // namespace vistrel::core
