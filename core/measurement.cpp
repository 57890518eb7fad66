#include "core/measurement.h"

#include <cmath>
#include <cstdint>

namespace vistrel::core {
namespace {

// A number of at least 0 in tenths, as "33.2".
void append_tenths(ShortText& caption, std::int64_t tenths)
{
    caption.append_int(tenths / 10);
    caption.append(".");
    caption.append_int(tenths % 10);
}

}  // namespace

void append_measurement(ShortText& caption, Point pointer, Point anchor)
{
    const std::int64_t dx = std::int64_t{pointer.x} - anchor.x;
    const std::int64_t dy = std::int64_t{pointer.y} - anchor.y;
    const auto x = static_cast<double>(dx);
    const auto y = static_cast<double>(dy);
    // Screen y grows downwards; the angle is the one the eye sees, counter-clockwise.
    constexpr double kDegreesPerRadian = 57.295779513082320876798;
    double degrees = std::atan2(-y, x) * kDegreesPerRadian;
    if (degrees < 0) {
        degrees += 360.0;
    }
    caption.append("  \xCE\x94 ");
    caption.append_int(dx);
    caption.append(",");
    caption.append_int(dy);
    caption.append("  ");
    append_tenths(caption, std::llround(std::hypot(x, y) * 10.0));
    caption.append("  ");
    append_tenths(caption, std::llround(degrees * 10.0) % 3600);
    caption.append("\xC2\xB0");
}

}  // namespace vistrel::core
