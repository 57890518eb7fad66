#pragma once

#include "core/geometry.h"
#include "core/short_text.h"

namespace vistrel::core {

// Appends the pointer's offset from the anchor and the straight-line distance between them, in
// screen pixels with one decimal: "  Δ 31,-12  33.2" (Δ in UTF-8).
void append_measurement(ShortText& caption, Point pointer, Point anchor);

}  // namespace vistrel::core
