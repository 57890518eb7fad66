#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>

namespace vistrel::platform {

// The platform's 32-bit colour reference: 0x00BBGGRR; every bit set where there is no pixel.
using ColorRef = std::uint32_t;
inline constexpr ColorRef kNoColor = 0xFFFFFFFFu;

// The colour reference of a 0xAARRGGBB pixel.
[[nodiscard]] constexpr ColorRef to_colorref(std::uint32_t rgb)
{
    return (rgb >> 16 & 0xFFu) | (rgb & 0xFF00u) | (rgb & 0xFFu) << 16;
}

// Screen coordinates in device pixels, origin at the top-left of the root window.
struct ScreenPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// Pixels captured from the screen: width × height pixels as 0xFFRRGGBB, rows `stride` pixels apart.
// It persists across captures; only a size change needs a new one.
class CaptureBitmap {
public:
    virtual ~CaptureBitmap() = default;
    [[nodiscard]] virtual int width() const = 0;
    [[nodiscard]] virtual int height() const = 0;
    [[nodiscard]] virtual std::ptrdiff_t stride() const = 0;
    [[nodiscard]] virtual const std::uint32_t* pixels() const = 0;
};

class DisplayError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The whole desktop as one display: pointer, capture and pixel reads.
class Display {
public:
    virtual ~Display() = default;

    [[nodiscard]] virtual ScreenPoint cursor_pos() = 0;

    // Bits per pixel of the display's own pixel format (32 for the usual 24-bit TrueColor).
    [[nodiscard]] virtual int bits_per_pixel() const = 0;

    // A capture bitmap for this display; width or height 0 gives an empty one.
    [[nodiscard]] virtual std::unique_ptr<CaptureBitmap> create_capture_bitmap(int width, int height) = 0;

    // Copies the screen rectangle at `origin` with the bitmap's size into the bitmap, which must
    // come from this display. Parts of the rectangle off the screen come out opaque black.
    virtual void capture(CaptureBitmap& target, ScreenPoint origin) = 0;

    // Reads one pixel per point into `out` (same length); points off the screen give kNoColor.
    virtual void get_pixels(std::span<const ScreenPoint> at, std::span<ColorRef> out) = 0;

    [[nodiscard]] ColorRef get_pixel(ScreenPoint at)
    {
        ColorRef colour = kNoColor;
        get_pixels({&at, 1}, {&colour, 1});
        return colour;
    }
};

// Opens the display the program runs on ($DISPLAY on X11). Throws DisplayError when there is none.
[[nodiscard]] std::unique_ptr<Display> open_display();

}  // namespace vistrel::platform
