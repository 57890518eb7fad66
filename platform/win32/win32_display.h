#pragma once

#include "platform/display.h"

#include <memory>

namespace vistrel::platform {

// The Windows desktop through GDI: the virtual screen, every monitor, in the same screen coordinates
// as the pointer (the primary monitor's top-left is (0, 0), so monitors left of or above it have
// negative coordinates). Capture bitmaps are 32-bit top-down DIB sections that GDI blits into and the
// caller reads in place.
class Win32Display final : public Display {
public:
    // Opens a context on the whole display. Throws DisplayError when there is none.
    Win32Display();
    Win32Display(const Win32Display&) = delete;
    Win32Display& operator=(const Win32Display&) = delete;
    ~Win32Display() override;

    [[nodiscard]] core::Point cursor_pos() override;
    void set_cursor_pos(core::Point at) override;
    [[nodiscard]] int bits_per_pixel() const override;
    [[nodiscard]] std::unique_ptr<CaptureBitmap> create_capture_bitmap(int width, int height) override;
    void capture(CaptureBitmap& target, core::Point origin) override;
    void get_pixels(std::span<const core::Point> at, std::span<core::ColorRef> out) override;
    // Points that the capture blitted are read from the bitmap; only the others ask the screen.
    void capture_and_read(CaptureBitmap& target, core::Point origin, std::span<const core::Point> at,
                          std::span<core::ColorRef> out) override;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace vistrel::platform
