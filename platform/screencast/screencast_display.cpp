#include "platform/screencast/screencast_display.h"

#include "core/rates.h"
#include "platform/screencast/cast_recovery.h"
#include "platform/screencast/monitors_watch.h"
#include "platform/screencast/pipewire_streams.h"
#include "platform/screencast/portal_session.h"
#include "platform/screencast/stream_desktop.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vistrel::platform {
namespace {

// How long streams that ended wait for the session's Closed before they count as ended alone.
constexpr CastRecovery::Clock::duration kClosedAfterStreams = std::chrono::milliseconds(500);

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
    void fill_from(const StreamDesktop& desktop, core::Point origin, std::size_t seen_from)
    {
        const bool was_window_filled = std::exchange(m_window_filled, false);
        const Filled wanted{desktop.generation(), origin, seen_from};
        m_unchanged = !was_window_filled && m_filled == wanted;
        if (!m_unchanged) {
            desktop.capture(m_pixels.data(), m_width, m_width, m_height, origin, seen_from);
            m_filled = wanted;
        }
    }

private:
    struct Filled {
        std::uint64_t generation = 0;
        core::Point origin;
        std::size_t seen_from = 0;
        friend bool operator==(const Filled&, const Filled&) = default;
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
    using Clock = CastRecovery::Clock;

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
    // Made with the first start, from the event loop.
    std::unique_ptr<MonitorsWatch> monitors;
    CastRecovery recovery;
    // The desktop closed the portal's session: the user stopped sharing the screen, or the
    // desktop ended it as its monitors changed.
    bool session_closed = false;
    std::optional<Clock::time_point> streams_ended_at;
    // The streams have told where the pointer is: from then on its place is known, and the screen
    // is readable only while they deliver pictures.
    bool pointer_told = false;
    bool was_readable = false;
    // Where the streams last saw the pointer, and where XWayland put it then: while the streams
    // do not deliver, XWayland knows the pointer only over the program's own windows.
    std::optional<core::Point> stream_pointer;
    core::Point own_windows_pointer_at_stop;
    // The pointer behind the last point cursor_pos() gave: the points the program passes are
    // offsets from that one, in the device pixels of the pointer's monitor.
    std::optional<StreamPointer> pointer;

    [[nodiscard]] bool streaming() const { return streams && streams->streaming(); }

    [[nodiscard]] bool readable() const
    {
        if (pointer_told) {
            return recovery.state() == CastRecovery::State::running && streams && streams->delivering();
        }
        // Until then only XWayland's view is at hand, which shows other programs' windows as black:
        // once the desktop will not share the screen (or the streams never tell where the pointer
        // is, as on wlroots desktops), that black is no colour read from the screen.
        return access == ScreenAccess::readable;
    }

    [[nodiscard]] bool pointer_known() const
    {
        return pointer_told || (access != ScreenAccess::readable && access != ScreenAccess::own_windows_only);
    }

    // Asks the portal for the screen, with the newest permission kept: each start spends it.
    void start()
    {
        session_closed = false;
        streams_ended_at.reset();
        portal = std::make_unique<PortalSession>(
            token.value_or(options.restore_token), [this](PortalGrant grant) { granted(std::move(grant)); },
            [this](ScreenAccess reason) { failed(reason); }, [this] { session_closed = true; },
            [this](const std::string& new_token) { token_changed(new_token); });
        portal->start();
    }

    // The next start must present this one: the one it replaces is spent, even if this session
    // fails before it delivers.
    void token_changed(const std::string& new_token)
    {
        token = new_token;
        if (options.restore_token_changed) {
            options.restore_token_changed(new_token);
        }
    }

    void granted(PortalGrant grant)
    {
        std::vector<core::Rect> monitors;
        for (const PortalStream& stream : grant.streams) {
            monitors.push_back(stream.place);
        }
        desktop = std::make_unique<StreamDesktop>(std::move(monitors));
        pointer.reset();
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

    // One look at the cast, each tick: what PipeWire sent, whether the cast ended, and what to do
    // about it. Between ticks, never from the portal's or PipeWire's own callbacks, which the
    // streams and the portal must outlive.
    void follow(core::Point over_own_windows)
    {
        if (!monitors) {
            monitors = std::make_unique<MonitorsWatch>([this] { recovery.monitors_changed(Clock::now()); });
            start();
        }
        if (streams) {
            streams->dispatch();
        }
        const auto now = Clock::now();
        if (streams && streams->ended() && !streams_ended_at) {
            streams_ended_at = now;
        }
        // Streams that end as the desktop closes the session may be seen ending before the session's
        // Closed arrives: the end waits a moment for it, as a closed session is judged otherwise.
        if (streams && (session_closed || streams->lost() ||
                        (streams_ended_at && now - *streams_ended_at >= kClosedAfterStreams))) {
            const CastRecovery::End end = streams->lost()  ? CastRecovery::End::pipewire_lost
                                          : session_closed ? CastRecovery::End::closed
                                                           : CastRecovery::End::streams_ended;
            streams.reset();
            desktop.reset();
            streams_ended_at.reset();
            recovery.cast_ended(now, end);
        }
        if (streams && desktop->pointer()) {
            pointer_told = true;
            if (streams->delivering()) {
                recovery.delivering(now);
            }
        }
        const CastRecovery::Actions actions = recovery.poll(now);
        if (actions.start_again) {
            start_again(now);
        }
        if (actions.report_interrupted) {
            tell(ScreenAccess::interrupted);
        }
        if (actions.report_resumed) {
            if (options.readable_again) {
                options.readable_again();
            }
        }
        if (actions.report_stopped) {
            tell(ScreenAccess::stopped);
        }
        if (actions.report_gave_up) {
            tell(ScreenAccess::gave_up);
        }
        const bool readable_now = readable();
        if (was_readable && !readable_now) {
            own_windows_pointer_at_stop = over_own_windows;
        }
        was_readable = readable_now;
    }

    void start_again(Clock::time_point now)
    {
        portal.reset();
        // Without PipeWire the desktop cannot cast; the attempt waits for it.
        if (!pipewire_running()) {
            recovery.pipewire_absent(now);
            return;
        }
        recovery.attempt_started(now);
        start();
    }

    void share_again()
    {
        recovery.share_again();
        access = ScreenAccess::own_windows_only;
        portal.reset();
        start();
    }

    // The portal or the streams could not give the screen. The user's No is final; anything else
    // while the cast is being started again is one more failed attempt, otherwise the user hears
    // of it.
    void failed(ScreenAccess reason)
    {
        if (reason == ScreenAccess::refused) {
            recovery.refused();
            tell(reason);
            return;
        }
        const bool recovering = recovery.state() == CastRecovery::State::recovering;
        recovery.attempt_failed(Clock::now());
        if (!recovering) {
            tell(reason);
        }
    }

    void tell(ScreenAccess reason)
    {
        access = reason;
        if (options.unreadable) {
            options.unreadable(reason);
        }
    }

    [[nodiscard]] std::size_t seen_from() const { return pointer ? pointer->monitor : 0; }
    [[nodiscard]] core::Point device_point(core::Point at) const
    {
        if (!pointer) {
            return at;
        }
        return {pointer->device.x + (at.x - pointer->desktop.x),
                pointer->device.y + (at.y - pointer->desktop.y)};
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
    m_state->follow(over_own_windows);
    if (m_state->streams) {
        if (const auto pointer = m_state->desktop->pointer()) {
            m_state->pointer = pointer;
            m_state->stream_pointer = pointer->desktop;
            return pointer->desktop;
        }
    }
    if (!m_state->readable() && m_state->stream_pointer &&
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
    return m_state->readable();
}

bool ScreenCastDisplay::pointer_known() const
{
    return m_state->pointer_known();
}

bool ScreenCastDisplay::can_share_again() const
{
    if (m_state->recovery.state() != CastRecovery::State::stopped) {
        return false;
    }
    switch (m_state->access) {
    case ScreenAccess::refused:
    case ScreenAccess::portal_failed:
    case ScreenAccess::no_answer:
    case ScreenAccess::stopped:
    case ScreenAccess::gave_up:
        return true;
    case ScreenAccess::readable:
    case ScreenAccess::own_windows_only:
    case ScreenAccess::no_portal:
    case ScreenAccess::no_pointer_metadata:
    case ScreenAccess::interrupted:
        break;
    }
    return false;
}

void ScreenCastDisplay::share_again()
{
    if (can_share_again()) {
        m_state->share_again();
    }
}

std::optional<std::string> ScreenCastDisplay::restore_token() const
{
    // A token on more than one line cannot be kept in the settings file: there is none to keep.
    if (m_state->token && m_state->token->find_first_of("\r\n") != std::string::npos) {
        return std::nullopt;
    }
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
    std::ranges::transform(at, out.begin(), [this](core::Point point) {
        return m_state->desktop->read(m_state->device_point(point), m_state->seen_from());
    });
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
    bitmap.fill_from(*m_state->desktop, m_state->device_point(origin), m_state->seen_from());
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
