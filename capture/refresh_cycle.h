#pragma once

#include "core/colour.h"
#include "core/colour_format.h"
#include "core/geometry.h"
#include "core/magnify.h"
#include "core/short_text.h"
#include "platform/display.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace vistrel::capture {

// What a tick needs to know about the window, read from it just before the tick.
struct TickRequest {
    bool locked = false;
    core::Size device_view;
    int zoom_factor = 1;
    bool readout_shown = true;
    // The window's native top-level window, whose caption the display may set itself (0: none).
    std::uint64_t caption_window = 0;
    // Whether the pixel grid is drawn into the view's picture.
    bool grid = false;
    // How the readout writes the colour, and the side of the square of screen pixels it averages.
    core::ColorFormat colour_format = core::ColorFormat::Rgb;
    int sample_size = 1;
    // A colour held for comparison: the readout then shows the contrast between it and the live one.
    std::optional<core::ColorRef> held_colour{};
    // A point the caption measures the pointer's distance from (screen pixels).
    std::optional<core::Point> anchor{};
};

// Where a tick found the pointer and where the capture it magnified began (screen pixels), for
// what is drawn over the view at the pointer's place.
struct TickPlace {
    core::Point pointer;
    core::Point capture_origin;
};

// What a tick changed. The view's pixels change only when the capture differs from the one they
// show, and a text is set only when it differs from the one the previous tick reported, so a
// screen and a pointer at rest cost the window nothing.
struct TickResult {
    bool view_changed = false;
    // Only when the display did not set the caption itself.
    std::optional<std::string_view> caption;
    std::optional<std::string_view> colour;
    // Set whenever the tick read the screen anew, whether or not the view's pixels changed.
    std::optional<TickPlace> place{};
};

// The refresh cycle: owns the display and the capture bitmap and does a whole tick. It reads the
// pointer, captures the screen around it, enlarges the capture into the view's pixels and makes
// the caption and colour texts. It knows no window.
class RefreshCycle final {
public:
    explicit RefreshCycle(std::unique_ptr<platform::Display> display);

    [[nodiscard]] platform::Display& screen_dc() { return *m_screen_dc; }
    [[nodiscard]] const platform::CaptureBitmap& mem_bitmap() const { return *m_mem_bitmap; }

    // Replaces the capture bitmap with one of `capture` screen pixels; only size events, zoom
    // commands and showing or hiding the readout call it, never a tick.
    void rebuild_mem_bitmap(core::Size capture);

    // One refresh: `view` is the view bitmap, written in place; a locked view is left alone.
    [[nodiscard]] TickResult tick(const TickRequest& request, core::Pixels view);
    // The next tick sets the caption even when the position is the same, for a window whose
    // caption was set by someone else (a new native window starts with the program's name).
    void forget_caption() { m_caption = {}; }

    // The next tick sets the readout's text even when it is the same, for a readout whose text
    // was set by someone else.
    void forget_colour() { m_colour = {}; }

    // The colour the last tick that read one found under the pointer, core::kNoColor where the
    // display yielded none: what the readout writes.
    [[nodiscard]] std::optional<core::ColorRef> last_colour() const { return m_last_colour; }

    // The colour the readout shows, which Hold Color and Copy Color Value take: with the readout
    // shown, the one the last tick read (frozen with a locked view); without it, the colour under
    // the pointer now, averaged over a square of `sample_size` screen pixels. Nothing where nothing
    // was read: the screen cannot be read there, nothing has been read yet, or the display yielded
    // no colour (a pixel off the desktop).
    [[nodiscard]] std::optional<core::ColorRef> shown_colour(bool readout_shown, int sample_size);

private:
    // Sets the caption to `text` unless it shows that already.
    void set_caption(const TickRequest& request, const core::ShortText& text, TickResult& result);
    // Captures the screen at `capture_origin` and reads the readout's colour at `colour_at` with it.
    [[nodiscard]] core::ColorRef capture_and_read_colour(const TickRequest& request,
                                                         core::Point capture_origin, core::Point colour_at);
    void set_colour_text(const TickRequest& request, core::ColorRef colour, TickResult& result);
    [[nodiscard]] std::optional<core::ColorRef> colour_under_pointer(int sample_size);
    // A tick with the pointer where the screen cannot be read: the view keeps its picture, and the
    // caption and the readout say why.
    [[nodiscard]] TickResult keep_view_unreadable(const TickRequest& request, core::Point pointer);
    // A tick before the display knows where the pointer is: the caption keeps the program's name,
    // nothing is captured and the readout says that nothing was read.
    [[nodiscard]] TickResult wait_for_pointer(const TickRequest& request);
    [[nodiscard]] bool view_shows_capture(const TickRequest& request, core::Pixels view) const;
    void remember_shown(const TickRequest& request, core::Pixels view);

    std::unique_ptr<platform::Display> m_screen_dc;
    std::unique_ptr<platform::CaptureBitmap> m_mem_bitmap;
    core::ShortText m_caption;
    core::ShortText m_colour;
    // What the view was last made from, so a screen at rest costs no magnification and no
    // presentation: the capture's pixels, the zoom, the grid and the view's pixels it went into.
    std::vector<std::uint32_t> m_shown_capture;
    int m_shown_zoom = 0;
    bool m_shown_grid = false;
    core::Pixels m_shown_view;
    // What the readout shows: the colour the last tick read, or nothing when it read none.
    std::optional<core::ColorRef> m_last_colour;
};

}  // namespace vistrel::capture
