#pragma once

#include "platform/display.h"

#include <memory>

namespace vistrel::platform {

// The desktop of a Wayland session, as its screen-cast portal shows it: the pixels and the
// pointer come from a PipeWire stream per monitor, the pointer as metadata of the frames. The
// program's window stays a window of `window_display` (XWayland), which keeps its captions, its
// relayed changes and its view. The portal is asked on the first pointer query, from the event
// loop; until it answers, and after it refuses, everything comes from `window_display`, which
// shows only the program's own windows. A cast the desktop ends as its monitors change or as
// PipeWire goes away is started again with the kept permission, within bounds (CastRecovery);
// one the user stopped or refused, or one whose recovery gave up, stays stopped until
// share_again().
class ScreenCastDisplay final : public Display {
public:
    ScreenCastDisplay(std::unique_ptr<Display> window_display, DisplayOptions options);
    ScreenCastDisplay(const ScreenCastDisplay&) = delete;
    ScreenCastDisplay& operator=(const ScreenCastDisplay&) = delete;
    ~ScreenCastDisplay() override;

    [[nodiscard]] core::Point cursor_pos() override;
    // A warp through XWayland does not move the real pointer, and the portal that could
    // (RemoteDesktop) would ask the user again at every start: the pointer stays.
    void set_cursor_pos(core::Point at) override;
    [[nodiscard]] ScreenAccess screen_access() const override;
    // Not while the streams do not deliver (the sharing stopped, the cast is being started again
    // or its links are gone): the view keeps its last picture then.
    [[nodiscard]] bool pointer_screen_readable() const override;
    // Not before the streams first told where the pointer is.
    [[nodiscard]] bool pointer_known() const override;
    [[nodiscard]] bool can_share_again() const override;
    void share_again() override;
    [[nodiscard]] std::optional<std::string> restore_token() const override;
    [[nodiscard]] int bits_per_pixel() const override;
    [[nodiscard]] std::unique_ptr<CaptureBitmap> create_capture_bitmap(int width, int height) override;
    void capture(CaptureBitmap& target, core::Point origin) override;
    void get_pixels(std::span<const core::Point> at, std::span<core::ColorRef> out) override;
    void capture_and_read(CaptureBitmap& target, core::Point origin, std::span<const core::Point> at,
                          std::span<core::ColorRef> out) override;
    bool show_caption(std::uint64_t window, std::string_view caption) override;
    bool relay_window_changes(std::uint64_t window) override;
    [[nodiscard]] bool presents_in_windows() const override;
    [[nodiscard]] std::unique_ptr<ViewBitmap> create_view_bitmap(std::uint64_t window, int width,
                                                                 int height) override;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace vistrel::platform
