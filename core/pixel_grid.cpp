#include "core/pixel_grid.h"

namespace vistrel::core {

bool grid_shown(int zoom_factor)
{
    return zoom_factor >= kSmallestGridZoom;
}

Point block_phase(Size, int)
{
    // The enlargement starts its first block at the view's top-left corner.
    return {0, 0};
}

}  // namespace vistrel::core
