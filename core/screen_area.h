#pragma once

#include "core/geometry.h"

#include <algorithm>
#include <cstdint>

namespace vistrel::core {

// A half-open rectangle in screen coordinates; 64-bit so that an origin near the int limits cannot
// overflow when a bitmap's size is added. The display backends clip captures with it.
struct ScreenArea {
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t right = 0;
    std::int64_t bottom = 0;

    [[nodiscard]] bool operator==(const ScreenArea&) const = default;
    [[nodiscard]] bool empty() const { return right <= left || bottom <= top; }
    [[nodiscard]] int width() const { return static_cast<int>(right - left); }
    [[nodiscard]] int height() const { return static_cast<int>(bottom - top); }
    [[nodiscard]] bool contains(Point at) const
    {
        return at.x >= left && at.x < right && at.y >= top && at.y < bottom;
    }
    [[nodiscard]] ScreenArea intersected(const ScreenArea& other) const
    {
        return {std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
                std::min(bottom, other.bottom)};
    }
    // The smallest area holding both; an empty area adds nothing.
    [[nodiscard]] ScreenArea bounding(const ScreenArea& other) const
    {
        if (other.empty()) {
            return *this;
        }
        if (empty()) {
            return other;
        }
        return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
                std::max(bottom, other.bottom)};
    }
};

}  // namespace vistrel::core
