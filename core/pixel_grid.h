#pragma once

#include "core/geometry.h"

#include <vector>

namespace vistrel::core {

// The pixel grid marks where one screen pixel's block ends and the next begins in the view; it
// is drawn only from this zoom factor up, where blocks are large enough to leave room for a line.
inline constexpr int kSmallestGridZoom = 4;
[[nodiscard]] bool grid_shown(int zoom_factor);

// The grid over a view of `view` device pixels showing the screen at `zoom_factor`: a line one
// device pixel wide where each block after the first begins (blocks start at the view's top-left),
// across the whole view; none below the grid's smallest zoom. `lines` is refilled in place, so a
// grid that keeps its size costs no allocation.
void grid_lines(Size view, int zoom_factor, std::vector<Rect>& lines);

}  // namespace vistrel::core
