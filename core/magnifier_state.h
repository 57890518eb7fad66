#pragma once

#include <cstdint>

namespace vistrel::core {

// The magnifier's module state. The two "first" flags start true as data and are only ever cleared.
struct MagnifierState {
    std::int32_t zoom_factor = 0;
    std::int32_t src_width = 0;
    std::int32_t src_height = 0;
    bool first_tick = true;
    bool first_activate = true;
    bool hide_border_at_start = false;
};

}  // namespace vistrel::core
