/*
 * Shifts the colours of the last row and column of each whole block in place, and undoes that by
 * copying from a neighbour in the same block. Both directions do nothing below the smallest grid
 * zoom and find the lines from the zoom factor alone, so removal needs the factor used for
 * drawing.
 */
#include "core/pixel_grid.h"

#include <algorithm>
#include <cstring>

namespace vistrel::core {
bool grid_shown(int zoom_factor)
{
    return zoom_factor >= kSmallestGridZoom;
}

void draw_grid(Pixels picture, int zoom_factor)
{
    if (!grid_shown(zoom_factor)) {
        return;
    }
    for (int y = 0; y < picture.height; ++y) {
        std::uint32_t* row = picture.data + y * picture.stride;
        if (on_grid_line(y, zoom_factor)) {
            // The whole row is shifted in one pass, so a pixel where a row and a column line cross
            // is shifted once, not twice.
            std::transform(row, row + picture.width, row, grid_colour);
        } else {
            for (int x = zoom_factor - 1; x < picture.width; x += zoom_factor) {
                row[x] = grid_colour(row[x]);
            }
        }
    }
}

void remove_grid(Pixels picture, int zoom_factor)
{
    if (!grid_shown(zoom_factor)) {
        return;
    }
    const auto row_bytes = static_cast<std::size_t>(picture.width) * sizeof(std::uint32_t);
    for (int y = 0; y < picture.height; ++y) {
        std::uint32_t* row = picture.data + y * picture.stride;
        if (on_grid_line(y, zoom_factor)) {
            // The row above lies in the same block and has its colours back already.
            std::memcpy(row, row - picture.stride, row_bytes);
        } else {
            // With a zoom of at least 4, x - 1 is never itself a grid column, so the colour copied
            // is unshifted.
            for (int x = zoom_factor - 1; x < picture.width; x += zoom_factor) {
                row[x] = row[x - 1];
            }
        }
    }
}

}  // namespace vistrel::core
