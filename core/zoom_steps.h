#pragma once

#include <array>

namespace vistrel::core {

// The zoom factors the menu offers, from the smallest to the largest.
inline constexpr std::array<int, 4> kZoomFactors{1, 2, 4, 8};

// The zoom factor `notches` steps from `zoom_factor` through kZoomFactors, up for a positive
// count and down for a negative one, stopping at either end. A factor outside the list stays.
[[nodiscard]] int next_zoom_factor(int zoom_factor, int notches);

// A wheel turns in notches of 120 units; high-resolution wheels report parts of a notch. The
// parts add up until they make whole notches, and a turn the other way starts afresh.
inline constexpr int kWheelNotch = 120;
struct WheelTurn {
    int notches = 0;  // whole notches to act on, positive away from the user
    int pending = 0;  // what is left of a notch, kept for the next report
    friend bool operator==(const WheelTurn&, const WheelTurn&) = default;
};
[[nodiscard]] WheelTurn turn_wheel(int pending, int angle_delta);

}  // namespace vistrel::core
