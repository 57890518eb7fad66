#pragma once

#include "platform/display.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vistrel::platform {

// A synthetic desktop for tests: an image (0xFFRRGGBB) whose top-left pixel sits at `origin`
// in screen coordinates, and a pointer that the test places.
class FakeDisplay final : public Display {
public:
    FakeDisplay(int width, int height, core::Point origin = {});

    void set_pixel(core::Point at, std::uint32_t rgb);
    void fill(std::uint32_t rgb);
    // Puts the pointer anywhere, off the desktop too, as a hand on another monitor might.
    void place_pointer(core::Point at) { m_cursor = at; }
    // Puts the pointer where the display cannot read the screen, as on another X screen of a kind
    // it cannot read; captures and reads then still give the desktop, which a tick must not show.
    void set_pointer_screen_readable(bool readable) { m_pointer_screen_readable = readable; }
    // Leaves the pointer's place unknown, as a desktop does until its first picture.
    void set_pointer_known(bool known) { m_pointer_known = known; }
    // Offers to share the screen again, as a display does after the user stopped the sharing;
    // shared_again() counts the requests.
    void set_can_share_again(bool can) { m_can_share_again = can; }
    [[nodiscard]] int shared_again() const { return m_shared_again; }
    // Runs `action` before every single pixel read, so that a test can change the desktop
    // between the reads of one tick as the live screen may.
    void before_each_pixel_read(std::function<void()> action) { m_before_pixel_read = std::move(action); }
    // Lets the display set window captions itself, as the X11 one does; captions() lists them.
    void set_shows_captions(bool shows) { m_shows_captions = shows; }
    [[nodiscard]] const std::vector<std::pair<std::uint64_t, std::string>>& captions() const
    {
        return m_captions;
    }

    // Tells changes on `descriptor`, the reading end of a non-blocking pipe the test writes to,
    // as a display that watches the pointer and the screen does; each pointer query reads what
    // came in, as such a display reads its connections. -1 tells none: ticks run at the rate.
    void tell_changes_on(int descriptor) { m_change_descriptor = descriptor; }
    [[nodiscard]] int pointer_queries() const { return m_pointer_queries; }

    // Gives the display a permission to read the screen, as the screen-cast portal does.
    void set_restore_token(std::string token) { m_restore_token = std::move(token); }

    // Counters a test may read to check what a tick did.
    [[nodiscard]] int captures() const { return m_captures; }
    [[nodiscard]] int pixel_reads() const { return m_pixel_reads; }
    [[nodiscard]] int bitmaps_created() const { return m_bitmaps_created; }

    [[nodiscard]] core::Point cursor_pos() override;
    // Like a real display, the pointer stays on the desktop.
    void set_cursor_pos(core::Point at) override;
    [[nodiscard]] bool pointer_screen_readable() const override { return m_pointer_screen_readable; }
    [[nodiscard]] bool pointer_known() const override { return m_pointer_known; }
    [[nodiscard]] bool can_share_again() const override { return m_can_share_again; }
    [[nodiscard]] std::vector<int> change_descriptors() const override;
    [[nodiscard]] bool tells_changes() const override { return m_change_descriptor >= 0; }
    void share_again() override
    {
        m_can_share_again = false;
        ++m_shared_again;
    }
    [[nodiscard]] int bits_per_pixel() const override { return 32; }
    [[nodiscard]] std::unique_ptr<CaptureBitmap> create_capture_bitmap(int width, int height) override;
    void capture(CaptureBitmap& target, core::Point origin) override;
    void get_pixels(std::span<const core::Point> at, std::span<core::ColorRef> out) override;
    bool show_caption(std::uint64_t window, std::string_view caption) override;
    [[nodiscard]] std::optional<std::string> restore_token() const override { return m_restore_token; }

private:
    [[nodiscard]] bool on_screen(core::Point at) const;

    int m_width;
    int m_height;
    core::Point m_origin;
    std::vector<std::uint32_t> m_pixels;
    core::Point m_cursor;
    std::function<void()> m_before_pixel_read;
    bool m_shows_captions = false;
    bool m_pointer_screen_readable = true;
    bool m_pointer_known = true;
    bool m_can_share_again = false;
    int m_shared_again = 0;
    std::vector<std::pair<std::uint64_t, std::string>> m_captions;
    std::optional<std::string> m_restore_token;
    int m_captures = 0;
    int m_pixel_reads = 0;
    int m_bitmaps_created = 0;
    int m_change_descriptor = -1;
    int m_pointer_queries = 0;
};

}  // namespace vistrel::platform
