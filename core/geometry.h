#pragma once

namespace vistrel::core {

// Screen coordinates (whole desktop, may be negative) or view coordinates (origin at the
// view's top-left), always whole pixels; each function says which it takes.
struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    Point origin;
    Size size;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// At zoom Z every screen pixel is shown as an exact Z × Z block of view (device) pixels. Blocks
// start at the view's top-left, so a view that is no multiple of the zoom ends in part of a block
// at its right and bottom edges, and the block under the view's centre pixel (where the crosshair
// arms meet) shows the pixel under the pointer.

// Capture size in screen pixels for a view of `view` device pixels: enough blocks to cover it,
// each side rounded up. Nothing is captured before the zoom is set (zoom 0).
[[nodiscard]] Size capture_size(Size view, int zoom_factor);

// Top-left of the capture rectangle (screen pixels): the pointer's pixel falls in the block
// under the view's centre pixel.
[[nodiscard]] Point capture_origin(Point pointer, Size view, int zoom_factor);

// The capture rectangle (screen pixels) for the pointer, the view and the zoom.
[[nodiscard]] Rect capture_rect(Point pointer, Size view, int zoom_factor);

// Top-left corners of the crosshair arms in the window's logical pixels: the vertical arm is 2×20
// logical pixels, the horizontal 20×2, which a scaled screen shows `device_pixel_ratio` times as
// long and as thick. They are placed around the logical pixel that holds the view's centre device
// pixel (the pointer's), so that they cross on that pixel at any scale.
struct CrosshairPlacement {
    Point vertical_arm;
    Point horizontal_arm;
    friend bool operator==(const CrosshairPlacement&, const CrosshairPlacement&) = default;
};
inline constexpr Size kVerticalArmSize{2, 20};
inline constexpr Size kHorizontalArmSize{20, 2};
[[nodiscard]] CrosshairPlacement crosshair_placement(Size view, double device_pixel_ratio);

}  // namespace vistrel::core
