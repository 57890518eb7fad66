#pragma once

#include "platform/display.h"

#include <cstdint>
#include <vector>

namespace vistrel::platform {

// A synthetic desktop for tests: an image (0xFFRRGGBB) whose top-left pixel sits at `origin`
// in screen coordinates, and a pointer that the test places.
class FakeDisplay final : public Display {
public:
    FakeDisplay(int width, int height, ScreenPoint origin = {});

    void set_pixel(ScreenPoint at, std::uint32_t rgb);
    void fill(std::uint32_t rgb);
    void set_cursor_pos(ScreenPoint at) { m_cursor = at; }

    // Counters a test may read to check what a tick did.
    [[nodiscard]] int captures() const { return m_captures; }
    [[nodiscard]] int pixel_reads() const { return m_pixel_reads; }
    [[nodiscard]] int bitmaps_created() const { return m_bitmaps_created; }

    [[nodiscard]] ScreenPoint cursor_pos() override { return m_cursor; }
    [[nodiscard]] int bits_per_pixel() const override { return 32; }
    [[nodiscard]] std::unique_ptr<CaptureBitmap> create_capture_bitmap(int width, int height) override;
    void capture(CaptureBitmap& target, ScreenPoint origin) override;
    void get_pixels(std::span<const ScreenPoint> at, std::span<ColorRef> out) override;

private:
    [[nodiscard]] bool on_screen(ScreenPoint at) const;

    int m_width;
    int m_height;
    ScreenPoint m_origin;
    std::vector<std::uint32_t> m_pixels;
    ScreenPoint m_cursor;
    int m_captures = 0;
    int m_pixel_reads = 0;
    int m_bitmaps_created = 0;
};

}  // namespace vistrel::platform
