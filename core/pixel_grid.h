#pragma once

#include "core/magnify.h"

#include <cstdint>

namespace vistrel::core {

// The pixel grid parts the blocks of neighbouring screen pixels in a magnified picture: the last
// device column and the last device row of every block show the block's own colour shifted a little
// toward the far side of its brightness, darker over light pixels and lighter over dark ones. A line
// so shows everywhere, yet light areas stay light and dark ones dark. A block cut by the picture's
// right or bottom edge has no last column or row there, so the edge itself gets no line.
//
// Drawn only from this zoom factor up, where a block has room for its own colour beside the lines.
inline constexpr int kSmallestGridZoom = 4;
[[nodiscard]] bool grid_shown(int zoom_factor);

// Whether a view column (or row) is the last of its block at `zoom_factor`, where the grid lies.
[[nodiscard]] constexpr bool on_grid_line(int at, int zoom_factor)
{
    return at % zoom_factor == zoom_factor - 1;
}

// The colour a grid line takes over a pixel of colour `pixel` (0xAARRGGBB; the alpha is kept).
[[nodiscard]] std::uint32_t grid_colour(std::uint32_t pixel);

// Draws the grid into a picture magnified `zoom_factor` times (blocks from its top-left), in place.
void draw_grid(Pixels picture, int zoom_factor);

// Takes the grid out of such a picture again: each grid pixel takes the colour of its block's pixel
// to the left or above, which the grid never covers. Exact for any picture made of whole blocks
// from its top-left, as a magnification is.
void remove_grid(Pixels picture, int zoom_factor);

}  // namespace vistrel::core
