#include "core/pixel_grid.h"

namespace vistrel::core {

bool grid_shown(int zoom_factor)
{
    return zoom_factor >= kSmallestGridZoom;
}

void grid_lines(Size view, int zoom_factor, std::vector<Rect>& lines)
{
    lines.clear();
    if (!grid_shown(zoom_factor)) {
        return;
    }
    // The view's own edge has no neighbour to part from.
    for (int x = zoom_factor; x < view.width; x += zoom_factor) {
        lines.push_back({{x, 0}, {1, view.height}});
    }
    for (int y = zoom_factor; y < view.height; y += zoom_factor) {
        lines.push_back({{0, y}, {view.width, 1}});
    }
}

}  // namespace vistrel::core
