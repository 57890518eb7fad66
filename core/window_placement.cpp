#include "core/window_placement.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace vistrel::core {
namespace {

// How far apart two ranges on one axis are, 0 when they overlap or touch; at most 2^31 - 1, so that
// the sum of two squares fits in 64 bits, even for the farthest stored value.
std::uint64_t gap(std::int64_t first, std::int64_t first_end, std::int64_t second, std::int64_t second_end)
{
    const std::int64_t apart = std::max<std::int64_t>({0, second - first_end, first - second_end});
    return static_cast<std::uint64_t>(
        std::min<std::int64_t>(apart, std::numeric_limits<std::int32_t>::max()));
}

// The start that moves a range of the given length the least and keeps it within [low, high),
// or low when it does not fit.
std::int64_t within(std::int64_t start, std::int64_t length, std::int64_t low, std::int64_t high)
{
    return std::max(low, std::min(start, high - length));
}

}  // namespace

ScreenArea place_window(const ScreenArea& stored, std::span<const Monitor> monitors)
{
    const Monitor* nearest = nullptr;
    std::uint64_t nearest_distance = std::numeric_limits<std::uint64_t>::max();
    for (const Monitor& monitor : monitors) {
        if (monitor.area.empty()) {
            continue;
        }
        if (!stored.intersected(monitor.area).empty()) {
            return stored;
        }
        const std::uint64_t dx = gap(stored.left, stored.right, monitor.area.left, monitor.area.right);
        const std::uint64_t dy = gap(stored.top, stored.bottom, monitor.area.top, monitor.area.bottom);
        if (const std::uint64_t distance = dx * dx + dy * dy; distance < nearest_distance) {
            nearest = &monitor;
            nearest_distance = distance;
        }
    }
    if (nearest == nullptr) {
        return stored;
    }
    const ScreenArea target = nearest->work_area.empty() ? nearest->area : nearest->work_area;
    const std::int64_t width = stored.right - stored.left;
    const std::int64_t height = stored.bottom - stored.top;
    const std::int64_t left = within(stored.left, width, target.left, target.right);
    const std::int64_t top = within(stored.top, height, target.top, target.bottom);
    return {left, top, left + width, top + height};
}

}  // namespace vistrel::core
