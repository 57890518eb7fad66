#include "core/pixel_grid.h"

#include <algorithm>
#include <cstring>

namespace vistrel::core {
namespace {

// How far a grid pixel moves toward black (over a light pixel) or white (over a dark one), in
// sixteenths of the way: enough to see the line at zoom 4 without a mesh over the picture.
constexpr std::uint32_t kShiftSixteenths = 3;

// Each colour channel times (16 - shift) / 16, two channels at a time.
constexpr std::uint32_t darker(std::uint32_t pixel)
{
    constexpr std::uint32_t kKeep = 16 - kShiftSixteenths;
    const std::uint32_t red_blue = ((pixel & 0x00FF00FFu) * kKeep >> 4) & 0x00FF00FFu;
    const std::uint32_t green = ((pixel & 0x0000FF00u) * kKeep >> 4) & 0x0000FF00u;
    return (pixel & 0xFF000000u) | red_blue | green;
}

}  // namespace

bool grid_shown(int zoom_factor)
{
    return zoom_factor >= kSmallestGridZoom;
}

std::uint32_t grid_colour(std::uint32_t pixel)
{
    const std::uint32_t red = pixel >> 16 & 0xFFu;
    const std::uint32_t green = pixel >> 8 & 0xFFu;
    const std::uint32_t blue = pixel & 0xFFu;
    // Brightness as the eye weighs the channels (ITU-R BT.601), 0 to 255.
    const std::uint32_t luma = (77 * red + 150 * green + 29 * blue) >> 8;
    if (luma >= 128) {
        return darker(pixel);
    }
    // Lighter is darker on the inverted colour.
    constexpr std::uint32_t kChannels = 0x00FFFFFFu;
    return darker(pixel ^ kChannels) ^ kChannels;
}

void draw_grid(Pixels picture, int zoom_factor)
{
    if (!grid_shown(zoom_factor)) {
        return;
    }
    for (int y = 0; y < picture.height; ++y) {
        std::uint32_t* row = picture.data + y * picture.stride;
        if (on_grid_line(y, zoom_factor)) {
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
            for (int x = zoom_factor - 1; x < picture.width; x += zoom_factor) {
                row[x] = row[x - 1];
            }
        }
    }
}

}  // namespace vistrel::core
