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

// Enlarges the source `zoom` times into the destination by replicating pixels, never smoothing:
// destination pixel (x, y) shows source pixel (x div zoom, y div zoom), so every source pixel is
// an exact zoom × zoom block and a destination that is no multiple of the zoom ends in part of a
// block. Destination pixels with no source pixel behind them (an empty or too small source) are
// filled opaque black.
void magnify(ConstPixels source, int zoom, Pixels destination);

}  // namespace vistrel::core
