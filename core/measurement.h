#pragma once

#include "core/geometry.h"
#include "core/short_text.h"

namespace vistrel::core {

// Appends the pointer's offset from the anchor, the straight-line distance between them and the
// angle from the anchor to the pointer, in screen pixels and degrees with one decimal:
// "  Δ 31,-12  33.2  21.2°" (Δ and ° in UTF-8). The angle turns counter-clockwise from the
// positive x axis as the eye sees it, screen y pointing down, from 0.0 up to 360; it is 0.0 with
// the pointer on the anchor.
void append_measurement(ShortText& caption, Point pointer, Point anchor);

}  // namespace vistrel::core
