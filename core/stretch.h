#pragma once

#include <cstddef>
#include <cstdint>

namespace vistrel::core {

// A block of 32-bit pixels (0xFFRRGGBB); stride is in pixels and may exceed width.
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

// Stretches the whole source over the whole destination by replicating pixels (no smoothing):
// destination column x shows source column floor(x * source width / destination width), and
// likewise for rows.
// Fills every destination pixel for any sizes >= 0; with an empty source there is nothing to
// replicate and the destination is filled opaque black.
void stretch(ConstPixels source, Pixels destination);

}  // namespace vistrel::core
