/*
 * Turns one request into a captured, magnified picture and its caption and colour texts, reporting
 * only what changed. A tick asks core::plan_refresh what to do, leaves early when there is nothing
 * to refresh or the pointer's surroundings cannot be read, and otherwise captures into the bitmap
 * and magnifies it unless the view already shows the same pixels. The texts and the picture last
 * shown are kept between ticks to make those comparisons. The bitmap must be rebuilt to the
 * planned size before a tick that captures.
 */
#include "capture/refresh_cycle.h"

#include "core/colour.h"
#include "core/contrast.h"
#include "core/measurement.h"
#include "core/readout_text.h"
#include "core/refresh_plan.h"
#include "core/sample_area.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <span>
#include <tuple>

namespace vistrel::capture {
namespace {

// The mean colour of the size × size square of screen pixels around `centre`, its pixels read by
// `read_pixels(points, colours)`.
template <typename ReadPixels>
core::ColorRef mean_of_square(core::Point centre, int size, ReadPixels read_pixels)
{
    core::SamplePoints storage;
    const std::span<const core::Point> points = core::sample_points(centre, size, storage);
    std::array<core::ColorRef, std::tuple_size_v<core::SamplePoints>> colours{};
    // The array has room for the largest square, and only as many entries as there are points are
    // passed on, so unused ones never enter the mean.
    const std::span<core::ColorRef> read = std::span(colours).first(points.size());
    read_pixels(points, read);
    return core::mean_colour(read);
}

}  // namespace

RefreshCycle::RefreshCycle(std::unique_ptr<platform::Display> display)
    : m_screen_dc(std::move(display)), m_mem_bitmap(m_screen_dc->create_capture_bitmap(0, 0))
{
}

void RefreshCycle::rebuild_mem_bitmap(core::Size capture)
{
    m_mem_bitmap = m_screen_dc->create_capture_bitmap(capture.width, capture.height);
    // No real zoom is 0, so the next capture is magnified afresh. Without this, view_shows_capture
    // could compare the new bitmap with a remembered copy of the old size and read past its end.
    m_shown_zoom = 0;
}

TickResult RefreshCycle::tick(const TickRequest& request, core::Pixels view)
{
    const core::Point pointer = m_screen_dc->cursor_pos();
    const core::RefreshPlan plan = core::plan_refresh(request.locked, pointer, request.device_view,
                                                      request.zoom_factor, request.readout_shown);
    // The result is empty and m_last_colour is kept, which is what leaves the readout's colour
    // frozen.
    if (!plan.refresh) {
        return {};
    }
    if (!m_screen_dc->pointer_known()) {
        return wait_for_pointer(request);
    }
    if (!m_screen_dc->pointer_screen_readable()) {
        return keep_view_unreadable(request, pointer);
    }
    // A tick never resizes the bitmap: whoever changes the view size, the zoom or the readout must
    // have rebuilt it to match the plan first.
    assert(plan.capture.size == (core::Size{m_mem_bitmap->width(), m_mem_bitmap->height()}));

    TickResult result;
    result.place = TickPlace{.pointer = pointer, .capture_origin = plan.capture.origin};
    core::ShortText caption = plan.caption;
    if (request.anchor) {
        core::append_measurement(caption, pointer, *request.anchor);
    }
    // Set before the capture, so that a display that sets it itself sends it along with the capture.
    set_caption(request, caption, result);
    // Exactly one branch captures into the bitmap; with a colour wanted, the capture and the pixel
    // reads go to the display in one call.
    if (plan.read_colour) {
        const core::ColorRef colour = capture_and_read_colour(request, plan.capture.origin, plan.colour_at);
        m_last_colour = colour;
        set_colour_text(request, colour, result);
    } else {
        m_screen_dc->capture(*m_mem_bitmap, plan.capture.origin);
    }

    // Has to come after the capture, whose pixels it compares, and before remember_shown, which
    // overwrites what it compares them with.
    if (!view_shows_capture(request, view)) {
        core::magnify(
            {m_mem_bitmap->pixels(), m_mem_bitmap->width(), m_mem_bitmap->height(), m_mem_bitmap->stride()},
            request.zoom_factor, view, request.grid ? core::Grid::Shown : core::Grid::Hidden);
        remember_shown(request, view);
        result.view_changed = true;
    }
    return result;
}

core::ColorRef RefreshCycle::capture_and_read_colour(const TickRequest& request, core::Point capture_origin,
                                                     core::Point colour_at)
{
    if (request.sample_size <= 1) {
        // Each component comes from its own read of the live screen, as the readout always did;
        // the three reads travel with the capture.
        const std::array<core::Point, 3> points{colour_at, colour_at, colour_at};
        std::array<core::ColorRef, 3> reads{};
        m_screen_dc->capture_and_read(*m_mem_bitmap, capture_origin, points, reads);
        // Where a read yields no colour, the colour is none rather than one put together from it.
        if (std::ranges::find(reads, core::kNoColor) != reads.end()) {
            return core::kNoColor;
        }
        // Takes one byte from each read: 0x112233, 0x445566 and 0x778899 give 0x33, 0x5500 and
        // 0x770000, together 0x775533.
        return (reads[0] & 0x0000FFu) | (reads[1] & 0x00FF00u) | (reads[2] & 0xFF0000u);
    }
    // A square's pixels are read once each, along with the capture that mostly holds them already.
    return mean_of_square(colour_at, request.sample_size, [&](auto points, auto colours) {
        // mean_of_square calls this once with all its points, so the screen is captured only once.
        m_screen_dc->capture_and_read(*m_mem_bitmap, capture_origin, points, colours);
    });
}

void RefreshCycle::set_colour_text(const TickRequest& request, core::ColorRef colour, TickResult& result)
{
    const core::ShortText text = core::readout_text(colour, request.colour_format, request.held_colour);
    if (text != m_colour) {
        m_colour = text;
        // The view refers to m_colour, not to the local text, so it outlasts this call but must be
        // used before a later tick replaces the text.
        result.colour = m_colour.view();
    }
}

std::optional<core::ColorRef> RefreshCycle::shown_colour(bool readout_shown, int sample_size)
{
    const std::optional<core::ColorRef> colour =
        readout_shown ? m_last_colour : colour_under_pointer(sample_size);
    // An empty optional does not equal kNoColor, so it passes this test and is returned empty
    // below.
    if (colour == core::kNoColor) {
        return std::nullopt;
    }
    return colour;
}

std::optional<core::ColorRef> RefreshCycle::colour_under_pointer(int sample_size)
{
    // The position is fetched first, as in tick, and used only once the display says that it is
    // known and its screen readable.
    const core::Point at = m_screen_dc->cursor_pos();
    if (!m_screen_dc->pointer_known() || !m_screen_dc->pointer_screen_readable()) {
        return std::nullopt;
    }
    if (sample_size <= 1) {
        return m_screen_dc->get_pixel(at);
    }
    return mean_of_square(at, sample_size,
                          [&](auto points, auto colours) { m_screen_dc->get_pixels(points, colours); });
}

void RefreshCycle::set_caption(const TickRequest& request, const core::ShortText& text, TickResult& result)
{
    if (text == m_caption) {
        return;
    }
    m_caption = text;
    // The caption goes back to the caller when there is no native window or when the display
    // declines to set it. It is remembered either way, so the same text is not sent again on the
    // next tick.
    if (request.caption_window == 0 || !m_screen_dc->show_caption(request.caption_window, m_caption.view())) {
        result.caption = m_caption.view();
    }
}

TickResult RefreshCycle::keep_view_unreadable(const TickRequest& request, core::Point pointer)
{
    // `place` and `view_changed` stay unset, which tells the caller that no new picture was made.
    TickResult result;
    set_caption(request, core::unreadable_position_text(pointer), result);
    // Whatever colour the readout showed is not the one under the pointer now.
    m_last_colour.reset();
    if (request.readout_shown) {
        const core::ShortText text = core::unreadable_colour_text();
        if (text != m_colour) {
            m_colour = text;
            result.colour = m_colour.view();
        }
    }
    return result;
}

TickResult RefreshCycle::wait_for_pointer(const TickRequest& request)
{
    TickResult result;
    // Cleared so that shown_colour cannot return a colour from before the pointer was lost.
    // m_caption is left alone, so the first caption made later is still compared with the last one
    // set.
    m_last_colour.reset();
    if (request.readout_shown) {
        const core::ShortText text = core::nothing_read_text();
        if (text != m_colour) {
            m_colour = text;
            result.colour = m_colour.view();
        }
    }
    return result;
}

bool RefreshCycle::view_shows_capture(const TickRequest& request, core::Pixels view) const
{
    const platform::CaptureBitmap& capture = *m_mem_bitmap;
    // The view is compared by address and layout, not by content: a new or resized bitmap, zoom or
    // grid setting always forces a magnification.
    if (m_shown_zoom != request.zoom_factor || m_shown_grid != request.grid ||
        view.data != m_shown_view.data || view.width != m_shown_view.width ||
        view.height != m_shown_view.height || view.stride != m_shown_view.stride) {
        return false;
    }
    // Enough by itself, because each earlier capture was either found equal to the remembered
    // picture or magnified and remembered.
    if (capture.unchanged_by_last_capture()) {
        return true;
    }
    // Only the visible width of a row is compared, never the padding up to the stride. The
    // remembered copy has no padding: at width 3 and stride 4, row 2 starts at 8 in the bitmap and
    // at 6 in the copy.
    const auto row_bytes = static_cast<std::size_t>(capture.width()) * sizeof(std::uint32_t);
    for (int y = 0; y < capture.height(); ++y) {
        if (std::memcmp(capture.pixels() + y * capture.stride(),
                        m_shown_capture.data() +
                            static_cast<std::size_t>(y) * static_cast<std::size_t>(capture.width()),
                        row_bytes) != 0) {
            return false;
        }
    }
    return true;
}

void RefreshCycle::remember_shown(const TickRequest& request, core::Pixels view)
{
    const platform::CaptureBitmap& capture = *m_mem_bitmap;
    // The vector keeps its storage while the size stays the same, so repeated ticks allocate
    // nothing here.
    m_shown_capture.resize(static_cast<std::size_t>(capture.width()) *
                           static_cast<std::size_t>(capture.height()));
    for (int y = 0; y < capture.height(); ++y) {
        std::copy_n(capture.pixels() + y * capture.stride(), capture.width(),
                    m_shown_capture.data() +
                        static_cast<std::size_t>(y) * static_cast<std::size_t>(capture.width()));
    }
    // Zoom, grid and view are stored with the pixels, since view_shows_capture trusts the copy
    // only when all of them match.
    m_shown_zoom = request.zoom_factor;
    m_shown_grid = request.grid;
    m_shown_view = view;
}

}  // namespace vistrel::capture
