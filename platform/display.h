#pragma once

#include "core/colour.h"
#include "core/geometry.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vistrel::platform {

// Pixels captured from the screen: width × height pixels as 0xFFRRGGBB, rows `stride` pixels apart.
// It persists across captures; only a size change needs a new one.
class CaptureBitmap {
public:
    virtual ~CaptureBitmap() = default;
    [[nodiscard]] virtual int width() const = 0;
    [[nodiscard]] virtual int height() const = 0;
    [[nodiscard]] virtual std::ptrdiff_t stride() const = 0;
    [[nodiscard]] virtual const std::uint32_t* pixels() const = 0;
    // True when the last capture into this bitmap left its pixels as they were, because the
    // display knew that nothing had been drawn in that part of the screen since the capture before.
    [[nodiscard]] virtual bool unchanged_by_last_capture() const { return false; }
};

// The view bitmap: width × height pixels as 0xFFRRGGBB, rows `stride` pixels apart, kept where the
// display may show it in a window without a copy.
class ViewBitmap {
public:
    virtual ~ViewBitmap() = default;
    [[nodiscard]] virtual int width() const = 0;
    [[nodiscard]] virtual int height() const = 0;
    [[nodiscard]] virtual std::ptrdiff_t stride() const = 0;
    [[nodiscard]] virtual std::uint32_t* pixels() = 0;

    // Shows the bitmap at the top-left of its window. False when the bitmap has no window:
    // whoever holds it then paints it.
    virtual bool present() = 0;
    // Waits until the window system has taken the pixels of the last present(), so that they may
    // be written again; nothing to wait for where present() takes them at once.
    virtual void wait_until_taken() {}
};

class DisplayError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether a display can read the screen, and if not, why.
enum class ScreenAccess {
    readable,
    // An X server that is XWayland shows other programs' windows only to the compositor, and
    // gives us black in their place. So does a display that is still asking the desktop's
    // screen-cast portal for the screen.
    own_windows_only,
    // The desktop's screen-cast portal: the user said no, it failed for a reason it does not
    // give, there is none, it did not answer in time, or it cannot give the pointer's position
    // apart from the picture.
    refused,
    portal_failed,
    no_portal,
    no_answer,
    no_pointer_metadata,
    // The desktop stopped sharing the screen while the program ran (the user stopped it there).
    stopped,
    // The desktop's screen sharing ended when its monitors changed or PipeWire went away, and
    // starting it again has not worked yet; the display goes on trying.
    interrupted,
    // Starting it again did not work within its bounds, and the display stopped trying.
    gave_up,
};

struct DisplayOptions {
    // The permission to read the screen that an earlier run was given (empty: none), as
    // restore_token() returned it.
    std::string restore_token;
    // Called from the event loop with each new permission the desktop hands, as soon as it does:
    // every start spends the one it presented.
    std::function<void(const std::string&)> restore_token_changed;
    // Called from the event loop whenever the display finds it cannot read the screen after all.
    std::function<void(ScreenAccess)> unreadable;
    // Called from the event loop when the screen is readable again after `unreadable` told that it
    // was interrupted: what it said is no longer true.
    std::function<void()> readable_again;
};

// The whole desktop as one display: pointer, capture and pixel reads.
class Display {
public:
    virtual ~Display() = default;

    // Screen coordinates are device pixels, origin at the top-left of the whole desktop.
    [[nodiscard]] virtual core::Point cursor_pos() = 0;

    // Moves the pointer; a point off the desktop is brought to its nearest edge.
    virtual void set_cursor_pos(core::Point at) = 0;

    [[nodiscard]] virtual ScreenAccess screen_access() const { return ScreenAccess::readable; }

    // The permission to read the screen that the next run may present again, kept as a secret;
    // nothing where the display needs none.
    [[nodiscard]] virtual std::optional<std::string> restore_token() const { return std::nullopt; }

    // False while the last cursor_pos() found the pointer on a part of the display whose pixels
    // cannot be read (another X screen of a kind we cannot read): captures there come out black
    // and reads give core::kNoColor, neither of them what the screen shows.
    [[nodiscard]] virtual bool pointer_screen_readable() const { return true; }

    // False until the display has learnt where the pointer is, as a desktop that tells it only
    // with its screen's pictures does: cursor_pos() then gives a place that is not the pointer's.
    [[nodiscard]] virtual bool pointer_known() const { return true; }

    // Whether the desktop's sharing of the screen stopped or was refused and share_again() may ask
    // for it anew (the desktop may then ask the user).
    [[nodiscard]] virtual bool can_share_again() const { return false; }
    virtual void share_again() {}

    // Sockets that become readable when the pointer or the screen may have changed; a caller that
    // ticks only after a change watches them. Empty where the display tells no change.
    [[nodiscard]] virtual std::vector<int> change_descriptors() const { return {}; }
    // True while every move of the pointer and every change of the pixels the last tick captured
    // and read makes a change descriptor readable: until one is, a tick would find what the last one
    // found. False where the display cannot tell (then ticks run at the rate), and for now where it
    // cannot tell yet (the pointer moves, or the last capture is not known to hold).
    [[nodiscard]] virtual bool tells_changes() const { return false; }

    // Bits per pixel of the display's own pixel format (32 for the usual 24-bit TrueColor).
    [[nodiscard]] virtual int bits_per_pixel() const = 0;

    // A capture bitmap for this display; width or height 0 gives an empty one.
    [[nodiscard]] virtual std::unique_ptr<CaptureBitmap> create_capture_bitmap(int width, int height) = 0;

    // Copies the screen rectangle at `origin` with the bitmap's size into the bitmap, which must
    // come from this display. Parts of the rectangle off the screen come out opaque black.
    virtual void capture(CaptureBitmap& target, core::Point origin) = 0;

    // Reads one pixel per point into `out` (same length); points off the screen give core::kNoColor.
    virtual void get_pixels(std::span<const core::Point> at, std::span<core::ColorRef> out) = 0;

    // A capture followed by pixel reads, in as few exchanges with the display as it can.
    virtual void capture_and_read(CaptureBitmap& target, core::Point origin, std::span<const core::Point> at,
                                  std::span<core::ColorRef> out)
    {
        capture(target, origin);
        get_pixels(at, out);
    }

    // Sets the caption of `window`, a native top-level window of this display's window system, so
    // that it travels with the display's next capture; false when the display cannot, and the
    // window then sets the caption itself. The caption is UTF-8.
    virtual bool show_caption(std::uint64_t /*window*/, std::string_view /*caption*/) { return false; }

    // Watches `window`, a native top-level window of this display's window system, for changes of
    // its properties, and passes those of its state and frame on to the window's owner as it
    // handles the events of each pointer query. The owner then need not be told of the others,
    // such as a caption that changes on every tick. False when the display cannot, and the owner
    // keeps watching for itself.
    virtual bool relay_window_changes(std::uint64_t /*window*/) { return false; }

    // Whether view bitmaps for native windows are shown by the display itself.
    [[nodiscard]] virtual bool presents_in_windows() const { return false; }

    // A view bitmap for `window`, a native window of this display's window system (0: none). Where
    // the display cannot show pixels in that window itself, the bitmap is plain memory.
    [[nodiscard]] virtual std::unique_ptr<ViewBitmap> create_view_bitmap(std::uint64_t window, int width,
                                                                         int height);

    [[nodiscard]] core::ColorRef get_pixel(core::Point at)
    {
        core::ColorRef colour = core::kNoColor;
        get_pixels({&at, 1}, {&colour, 1});
        return colour;
    }
};

// Opens the display the program runs on ($DISPLAY on X11; in a Wayland session, the desktop's
// screen-cast portal beside it). Throws DisplayError when there is none.
[[nodiscard]] std::unique_ptr<Display> open_display(DisplayOptions options = {});

}  // namespace vistrel::platform
