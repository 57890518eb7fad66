#pragma once

#include <cstdint>

namespace vistrel::core {

// The platform's 32-bit colour reference: red in the lowest byte, then green, then blue; every
// bit set where there is no pixel.
using ColorRef = std::uint32_t;
inline constexpr ColorRef kNoColor = 0xFFFFFFFFu;

// Pixels in bitmaps are 0xAARRGGBB; this is the opaque black that fills what shows no screen.
inline constexpr std::uint32_t kOpaqueBlack = 0xFF000000u;

// The colour reference of a 0xAARRGGBB pixel.
[[nodiscard]] constexpr ColorRef to_colorref(std::uint32_t argb)
{
    return (argb >> 16 & 0xFFu) | (argb & 0xFF00u) | (argb & 0xFFu) << 16;
}

}  // namespace vistrel::core
