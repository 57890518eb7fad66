#pragma once

#include "core/geometry.h"

namespace vistrel::core {

// The pixel grid marks where one screen pixel's block ends and the next begins in the view; it
// is drawn only from this zoom factor up, where blocks are large enough to leave room for a line.
inline constexpr int kSmallestGridZoom = 4;
[[nodiscard]] bool grid_shown(int zoom_factor);

// The view point (device pixels) where the first whole block of the picture begins, each
// coordinate in [0, zoom): blocks of zoom × zoom device pixels follow from there. The one place
// that knows how the picture's blocks are laid out in the view, for everything drawn over them.
[[nodiscard]] Point block_phase(Size view, int zoom_factor);

}  // namespace vistrel::core
