/*
 * Steps through the zoom list by index, and splits wheel reports into whole notches and a
 * remainder for the caller to pass back in.
 */
#include "core/zoom_steps.h"

#include <algorithm>

namespace vistrel::core {

int next_zoom_factor(int zoom_factor, int notches)
{
    const auto current = std::ranges::find(kZoomFactors, zoom_factor);
    if (current == kZoomFactors.end()) {
        return zoom_factor;
    }
    const long long last = static_cast<long long>(kZoomFactors.size()) - 1;
    const long long index =
        std::clamp(current - kZoomFactors.begin() + static_cast<long long>(notches), 0LL, last);
    return kZoomFactors[static_cast<std::size_t>(index)];
}

WheelTurn turn_wheel(int pending, int angle_delta)
{
    const bool reversed = (pending < 0 && angle_delta > 0) || (pending > 0 && angle_delta < 0);
    // With 90 pending, 60 more makes 150: one notch, 30 kept. A report of -60 instead drops the 90
    // and leaves -60 pending.
    const long long total = (reversed ? 0LL : pending) + static_cast<long long>(angle_delta);
    return {
        .notches = static_cast<int>(total / kWheelNotch),
        .pending = static_cast<int>(total % kWheelNotch),
    };
}

}  // namespace vistrel::core
