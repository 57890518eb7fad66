#pragma once

#include "core/geometry.h"
#include "core/short_text.h"

namespace vistrel::core {

// What one refresh tick does after reading the pointer. A locked view does nothing further.
struct RefreshPlan {
    bool refresh = false;
    Rect capture;       // screen pixels
    ShortText caption;  // position text for the window caption
    bool read_colour = false;
    Point colour_at;  // screen pixels
};
[[nodiscard]] RefreshPlan plan_refresh(bool locked, Point pointer, Size view, int zoom_factor,
                                       bool readout_shown);

}  // namespace vistrel::core
