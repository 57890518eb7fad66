#pragma once

#include "core/screen_area.h"

#include <span>

namespace vistrel::core {

// One monitor of the desktop: all of it, and the part of it windows are placed in (without the
// desktop's panels).
struct Monitor {
    ScreenArea area;
    ScreenArea work_area;
};

// Where a window opens from the outer rectangle it was stored with. When any part of it lies on a
// monitor it stays exactly there. When it lies on none (a monitor since unplugged, a file from
// another machine, a value out of every range) it comes back onto the monitor nearest to it (of
// two as near, the one listed first), its size kept, moved only as far as it must be to lie within
// that monitor's work area, or with its left and top edges there when it is larger. Without a
// monitor to go by it stays where it is.
[[nodiscard]] ScreenArea place_window(const ScreenArea& stored, std::span<const Monitor> monitors);

}  // namespace vistrel::core
