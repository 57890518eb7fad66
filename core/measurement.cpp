#include "core/measurement.h"

#include <cmath>
#include <cstdint>

namespace vistrel::core {

void append_measurement(ShortText& caption, Point pointer, Point anchor)
{
    const std::int64_t dx = std::int64_t{pointer.x} - anchor.x;
    const std::int64_t dy = std::int64_t{pointer.y} - anchor.y;
    const auto tenths =
        static_cast<std::int64_t>(std::llround(std::sqrt(static_cast<double>(dx * dx + dy * dy)) * 10.0));
    caption.append("  \xCE\x94 ");
    caption.append_int(dx);
    caption.append(",");
    caption.append_int(dy);
    caption.append("  ");
    caption.append_int(tenths / 10);
    caption.append(".");
    caption.append_int(tenths % 10);
}

}  // namespace vistrel::core
