#include "platform/screencast/screencast_display.h"

#include "core/rates.h"
#include "platform/screencast/pipewire_streams.h"
#include "platform/screencast/portal_session.h"
#include "platform/screencast/stream_desktop.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vistrel::platform {
namespace {

// A capture bitmap that the stream fills, or, before the stream runs, the window display.
class ScreenCastCaptureBitmap final : public CaptureBitmap {
public:
    ScreenCastCaptureBitmap(const void* owner, int width, int height,
                            std::unique_ptr<CaptureBitmap> from_window)
        : m_owner(owner), m_width(width), m_height(height),
          m_pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), core::kOpaqueBlack),
          m_from_window(std::move(from_window))
    {
    }

    [[nodiscard]] int width() const override { return m_width; }
    [[nodiscard]] int height() const override { return m_height; }
    [[nodiscard]] std::ptrdiff_t stride() const override
    {
        return m_window_filled ? m_from_window->stride() : m_width;
    }
    [[nodiscard]] const std::uint32_t* pixels() const override
    {
        return m_window_filled ? m_from_window->pixels() : m_pixels.data();
    }
    [[nodiscard]] bool unchanged_by_last_capture() const override
    {
        return m_window_filled ? m_from_window->unchanged_by_last_capture() : m_unchanged;
    }

    [[nodiscard]] const void* owner() const { return m_owner; }
    [[nodiscard]] CaptureBitmap& from_window()
    {
        m_window_filled = true;
        return *m_from_window;
    }

    // Fills the bitmap from the streams, unless it holds that very picture already.
    void fill_from(const StreamDesktop& desktop, core::Point origin)
    {
        const bool was_window_filled = std::exchange(m_window_filled, false);
        m_unchanged = !was_window_filled && m_filled && m_filled->generation == desktop.generation() &&
                      m_filled->origin == origin;
        if (!m_unchanged) {
            desktop.capture(m_pixels.data(), m_width, m_width, m_height, origin);
            m_filled = Filled{desktop.generation(), origin};
        }
    }

private:
    struct Filled {
        std::uint64_t generation = 0;
        core::Point origin;
    };

    const void* m_owner;
    int m_width;
    int m_height;
    std::vector<std::uint32_t> m_pixels;
    std::unique_ptr<CaptureBitmap> m_from_window;
    bool m_window_filled = false;
    bool m_unchanged = false;
    std::optional<Filled> m_filled;
};

}  // namespace

struct ScreenCastDisplay::State {
    std::unique_ptr<Display> window;
    DisplayOptions options;
    // Nothing but a flush: what the window display queued (a caption) goes out with a capture.
    std::unique_ptr<CaptureBitmap> window_flush;
    // Until the portal's streams run, the screen is read through XWayland.
    ScreenAccess access = ScreenAccess::own_windows_only;
    std::optional<std::string> token;
    // The desktop outlives the streams, which hold buffers it shows.
    std::unique_ptr<StreamDesktop> desktop;
    std::unique_ptr<PipeWireStreams> streams;
    std::unique_ptr<PortalSession> portal;
    // The desktop closed the portal's session: the user stopped sharing the screen.
    bool session_closed = false;
    // Where the streams last saw the pointer, and where XWayland put it then: once sharing has
    // stopped, XWayland knows the pointer only over the program's own windows.
    std::optional<core::Point> stream_pointer;
    core::Point own_windows_pointer_at_stop;

    [[nodiscard]] bool streaming() const { return streams && streams->streaming(); }

    void start()
    {
        portal = std::make_unique<PortalSession>(
            options.restore_token, [this](PortalGrant grant) { granted(std::move(grant)); },
            [this](ScreenAccess reason) { failed(reason); }, [this] { session_closed = true; });
        portal->start();
    }

    void granted(PortalGrant grant)
    {
        if (!grant.restore_token.empty()) {
            token = std::move(grant.restore_token);
            if (options.restore_token_changed) {
                options.restore_token_changed(*token);
            }
        }
        std::vector<core::Rect> monitors;
        for (const PortalStream& stream : grant.streams) {
            monitors.push_back(stream.place);
        }
        desktop = std::make_unique<StreamDesktop>(std::move(monitors));
        try {
            // Never more pictures than the fastest refresh can show.
            streams = std::make_unique<PipeWireStreams>(std::move(grant.remote), grant.streams,
                                                        1000 / core::interval_of(core::Rate::Fast), *desktop);
            access = ScreenAccess::readable;
        } catch (const DisplayError&) {
            streams.reset();
            failed(ScreenAccess::no_portal);
        }
    }

    // Called between ticks, never from the portal's or PipeWire's own callbacks, which the
    // streams and the portal must outlive.
    void stop_when_ended(core::Point over_own_windows)
    {
        if (streams && (session_closed || streams->ended())) {
            own_windows_pointer_at_stop = over_own_windows;
            streams.reset();
            desktop.reset();
            failed(ScreenAccess::stopped);
        }
    }

    void failed(ScreenAccess reason)
    {
        access = reason;
        if (options.unreadable) {
            options.unreadable(reason);
        }
    }

    [[nodiscard]] ScreenCastCaptureBitmap& own(CaptureBitmap& target) const
    {
        auto* bitmap = dynamic_cast<ScreenCastCaptureBitmap*>(&target);
        if (bitmap == nullptr || bitmap->owner() != this) {
            throw std::invalid_argument("capture bitmap from another display");
        }
        return *bitmap;
    }
};

ScreenCastDisplay::ScreenCastDisplay(std::unique_ptr<Display> window_display, DisplayOptions options)
    : m_state(std::make_unique<State>())
{
    m_state->window_flush = window_display->create_capture_bitmap(0, 0);
    m_state->window = std::move(window_display);
    m_state->options = std::move(options);
}

ScreenCastDisplay::~ScreenCastDisplay() = default;

core::Point ScreenCastDisplay::cursor_pos()
{
    // Asked every tick even with the stream running: the window display relays the window's
    // changes as it handles the events of its pointer queries.
    const core::Point over_own_windows = m_state->window->cursor_pos();
    if (!m_state->portal) {
        m_state->start();
    }
    if (m_state->streams) {
        m_state->streams->dispatch();
        m_state->stop_when_ended(over_own_windows);
    }
    if (m_state->streams) {
        if (const auto pointer = m_state->desktop->pointer()) {
            m_state->stream_pointer = pointer;
            return *pointer;
        }
    }
    if (m_state->access == ScreenAccess::stopped && m_state->stream_pointer &&
        over_own_windows == m_state->own_windows_pointer_at_stop) {
        return *m_state->stream_pointer;
    }
    return over_own_windows;
}

void ScreenCastDisplay::set_cursor_pos(core::Point) {}

ScreenAccess ScreenCastDisplay::screen_access() const
{
    if (m_state->access == ScreenAccess::readable && !m_state->streaming()) {
        return ScreenAccess::own_windows_only;
    }
    return m_state->access;
}

bool ScreenCastDisplay::pointer_screen_readable() const
{
    return m_state->access != ScreenAccess::stopped;
}

std::optional<std::string> ScreenCastDisplay::restore_token() const
{
    return m_state->token;
}

int ScreenCastDisplay::bits_per_pixel() const
{
    return m_state->window->bits_per_pixel();
}

std::unique_ptr<CaptureBitmap> ScreenCastDisplay::create_capture_bitmap(int width, int height)
{
    if (width < 0 || height < 0) {
        throw std::invalid_argument("capture bitmap size must not be negative");
    }
    return std::make_unique<ScreenCastCaptureBitmap>(m_state.get(), width, height,
                                                     m_state->window->create_capture_bitmap(width, height));
}

void ScreenCastDisplay::capture(CaptureBitmap& target, core::Point origin)
{
    capture_and_read(target, origin, {}, {});
}

void ScreenCastDisplay::get_pixels(std::span<const core::Point> at, std::span<core::ColorRef> out)
{
    if (at.size() != out.size()) {
        throw std::invalid_argument("get_pixels needs one output per point");
    }
    if (!m_state->streaming()) {
        m_state->window->get_pixels(at, out);
        return;
    }
    std::ranges::transform(at, out.begin(),
                           [this](core::Point point) { return m_state->desktop->read(point); });
}

void ScreenCastDisplay::capture_and_read(CaptureBitmap& target, core::Point origin,
                                         std::span<const core::Point> at, std::span<core::ColorRef> out)
{
    if (at.size() != out.size()) {
        throw std::invalid_argument("capture_and_read needs one output per point");
    }
    ScreenCastCaptureBitmap& bitmap = m_state->own(target);
    if (!m_state->streaming()) {
        m_state->window->capture_and_read(bitmap.from_window(), origin, at, out);
        return;
    }
    bitmap.fill_from(*m_state->desktop, origin);
    get_pixels(at, out);
    m_state->window->capture(*m_state->window_flush, {});
}

bool ScreenCastDisplay::show_caption(std::uint64_t window, std::string_view caption)
{
    const bool shown = m_state->window->show_caption(window, caption);
    // Once sharing stopped no capture follows to take the caption along: it goes now.
    if (shown && !pointer_screen_readable()) {
        m_state->window->capture(*m_state->window_flush, {});
    }
    return shown;
}

bool ScreenCastDisplay::relay_window_changes(std::uint64_t window)
{
    return m_state->window->relay_window_changes(window);
}

bool ScreenCastDisplay::presents_in_windows() const
{
    return m_state->window->presents_in_windows();
}

std::unique_ptr<ViewBitmap> ScreenCastDisplay::create_view_bitmap(std::uint64_t window, int width, int height)
{
    return m_state->window->create_view_bitmap(window, width, height);
}

}  // namespace vistrel::platform
