#pragma once

#include "platform/display.h"

#include <memory>
#include <string>

namespace vistrel::platform {

// The desktop of an X server: the root window of its default screen, spanning all monitors, read
// over a connection of our own. When the server has more than one X screen, captures and reads
// look at the screen the pointer is on, in that screen's coordinates. Capture bitmaps live in MIT-SHM
// segments the server writes into directly; without the extension (or when the server cannot attach our
// segments, as over a network) they are plain memory filled from GetImage replies.
class X11Display final : public Display {
public:
    enum class SharedMemory { when_available, never };

    // Connects to `display_name` (":1"; empty means $DISPLAY). Throws DisplayError when it cannot.
    explicit X11Display(const std::string& display_name,
                        SharedMemory shared_memory = SharedMemory::when_available);
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;
    ~X11Display() override;

    // Whether new capture bitmaps are backed by shared memory.
    [[nodiscard]] bool uses_shared_memory() const;

    [[nodiscard]] core::Point cursor_pos() override;
    void set_cursor_pos(core::Point at) override;
    // Only its own windows when the server is XWayland.
    [[nodiscard]] ScreenAccess screen_access() const override;
    // False while the pointer is on another X screen whose pixels are not TrueColor.
    [[nodiscard]] bool pointer_screen_readable() const override;
    // The sockets of the capture connection, the pointer queries and the record of motion.
    [[nodiscard]] std::vector<int> change_descriptors() const override;
    // Where the server records motion and reports drawing, while the pointer stays and the last
    // capture is known to hold.
    [[nodiscard]] bool tells_changes() const override;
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
