/*
 * Turns the lock state, pointer and view into a plan; a locked view gets the default plan, with
 * refresh false, before any capture is computed.
 */
#include "core/refresh_plan.h"

#include "core/readout_text.h"

namespace vistrel::core {

RefreshPlan plan_refresh(bool locked, Point pointer, Size view, int zoom_factor, bool readout_shown)
{
    if (locked) {
        return {};
    }
    return {
        .refresh = true,
        .capture = capture_rect(pointer, view, zoom_factor),
        .caption = position_text(pointer),
        .read_colour = readout_shown,
        .colour_at = pointer,
    };
}

}  // namespace vistrel::core
