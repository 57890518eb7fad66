#include "capture/refresh_cycle.h"

#include "core/colour.h"
#include "core/readout_text.h"
#include "core/refresh_plan.h"

#include <array>
#include <cassert>

namespace vistrel::capture {

RefreshCycle::RefreshCycle(std::unique_ptr<platform::Display> display)
    : m_screen_dc(std::move(display)), m_mem_bitmap(m_screen_dc->create_capture_bitmap(0, 0))
{
}

void RefreshCycle::rebuild_mem_bitmap(core::Size capture)
{
    m_mem_bitmap = m_screen_dc->create_capture_bitmap(capture.width, capture.height);
}

TickResult RefreshCycle::tick(const TickRequest& request, core::Pixels view)
{
    const core::Point pointer = m_screen_dc->cursor_pos();
    const core::RefreshPlan plan =
        core::plan_refresh(request.locked, pointer, request.view, request.zoom_factor, request.readout_shown);
    if (!plan.refresh) {
        return {};
    }
    assert(plan.capture.size == (core::Size{m_mem_bitmap->width(), m_mem_bitmap->height()}));

    m_screen_dc->capture(*m_mem_bitmap, plan.capture.origin);
    core::stretch(
        {m_mem_bitmap->pixels(), m_mem_bitmap->width(), m_mem_bitmap->height(), m_mem_bitmap->stride()},
        view);

    TickResult result;
    result.view_changed = true;
    if (plan.caption != m_caption) {
        m_caption = plan.caption;
        result.caption = m_caption.view();
    }

    if (plan.read_colour) {
        // Each component comes from its own read of the live screen, as the readout always did;
        // the three reads travel together.
        const std::array<core::Point, 3> points{plan.colour_at, plan.colour_at, plan.colour_at};
        std::array<core::ColorRef, 3> reads{};
        m_screen_dc->get_pixels(points, reads);
        const core::ColorRef colour =
            (reads[0] & 0x0000FFu) | (reads[1] & 0x00FF00u) | (reads[2] & 0xFF0000u);
        m_last_colour = colour;
        const core::ShortText text = core::colour_text(colour);
        if (text != m_colour) {
            m_colour = text;
            result.colour = m_colour.view();
        }
    }
    return result;
}

}  // namespace vistrel::capture
