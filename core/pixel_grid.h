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

// How far a grid pixel moves toward black (over a light pixel) or white (over a dark one), in
// sixteenths of the way: enough to see the line at zoom 4 without a mesh over the picture.
inline constexpr std::uint32_t kGridShiftSixteenths = 3;

// The colour a grid line takes over a pixel of colour `pixel` (0xAARRGGBB; the alpha is kept).
// Inline: the magnification asks for one per screen pixel.
[[nodiscard]] constexpr std::uint32_t grid_colour(std::uint32_t pixel)
{
    const std::uint32_t red = pixel >> 16 & 0xFFu;
    const std::uint32_t green = pixel >> 8 & 0xFFu;
    const std::uint32_t blue = pixel & 0xFFu;
    // Brightness as the eye weighs the channels (ITU-R BT.601), 0 to 255.
    const std::uint32_t luma = (77 * red + 150 * green + 29 * blue) >> 8;
    // Lighter is darker on the inverted colour. The choice is a mask, not a branch: on a busy
    // picture a branch would be mispredicted for every other pixel.
    const std::uint32_t invert = luma >= 128 ? 0u : 0x00FFFFFFu;
    const std::uint32_t turned = pixel ^ invert;
    // Each channel times (16 - shift) / 16, two channels at a time.
    constexpr std::uint32_t kKeep = 16 - kGridShiftSixteenths;
    const std::uint32_t red_blue = ((turned & 0x00FF00FFu) * kKeep >> 4) & 0x00FF00FFu;
    const std::uint32_t middle = ((turned & 0x0000FF00u) * kKeep >> 4) & 0x0000FF00u;
    return ((turned & 0xFF000000u) | red_blue | middle) ^ invert;
}

// Draws the grid into a picture magnified `zoom_factor` times (blocks from its top-left), in place.
void draw_grid(Pixels picture, int zoom_factor);

// Takes the grid out of such a picture again: each grid pixel takes the colour of its block's pixel
// to the left or above, which the grid never covers. Exact for any picture made of whole blocks
// from its top-left, as a magnification is.
void remove_grid(Pixels picture, int zoom_factor);

}  // namespace vistrel::core
