#pragma once

#include <cstddef>
#include <cstdint>

namespace vistrel::core {

// A block of 32-bit pixels (0xAARRGGBB); stride is in pixels and may exceed width.
struct ConstPixels {
    const std::uint32_t* data = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;
};

struct Pixels {
    std::uint32_t* data = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;
};

// Whether a magnification draws the pixel grid (core/pixel_grid.h) into the picture as it goes.
enum class Grid { Hidden, Shown };

// Enlarges the source `zoom` times into the destination by replicating pixels, never smoothing:
// destination pixel (x, y) shows source pixel (x div zoom, y div zoom), so every source pixel is
// an exact zoom × zoom block and a destination that is no multiple of the zoom ends in part of a
// block. Destination pixels with no source pixel behind them (an empty or too small source) are
// filled opaque black. With the grid shown (from its smallest zoom up), the result is that picture
// with draw_grid() over it, at about the cost of the picture alone.
void magnify(ConstPixels source, int zoom, Pixels destination, Grid grid = Grid::Hidden);

}  // namespace vistrel::core
