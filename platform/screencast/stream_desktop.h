#pragma once

#include "core/colour.h"
#include "core/geometry.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vistrel::platform {

// The order of the four bytes of a frame pixel in memory (the fourth is padding or alpha).
enum class FrameByteOrder { bgrx, rgbx };

// The turn the producer gave a picture before putting it in the buffer, counter-clockwise, and
// whether it mirrored it left to right first; to show the monitor upright it is undone.
enum class FrameTransform {
    none,
    turned_90,
    turned_180,
    turned_270,
    flipped,
    flipped_90,
    flipped_180,
    flipped_270
};

// The picture size and pixel layout a stream agreed on.
struct FrameFormat {
    core::Size size;
    FrameByteOrder order = FrameByteOrder::bgrx;
};

// One buffer a stream delivered, as its producer described it.
struct StreamBuffer {
    // The mapped memory and how many bytes of it are mapped; null when nothing is mapped.
    const std::byte* data = nullptr;
    std::size_t mapped = 0;
    // Where the picture starts in it and how many bytes it takes; a size of 0 means the buffer
    // carries no picture, only metadata.
    std::size_t offset = 0;
    std::size_t size = 0;
    std::ptrdiff_t stride = 0;
    bool corrupted = false;
    // The part of the buffer that shows the monitor, in buffer pixels, when it is not all of it.
    std::optional<core::Rect> crop = std::nullopt;
    FrameTransform transform = FrameTransform::none;
    // The pointer's position in the buffer's pixels, when the buffer tells it.
    std::optional<core::Point> cursor = std::nullopt;
};

// Where the pointer is: on which monitor, at which of that monitor's device pixels, and where
// that is on the desktop as the portal lays it out.
struct StreamPointer {
    std::size_t monitor = 0;
    // Seen from the monitor (see StreamDesktop): its origin on the desktop plus the device offset.
    core::Point device;
    // The monitor's origin plus the device offset divided by its scale, rounded down.
    core::Point desktop;
    friend bool operator==(const StreamPointer&, const StreamPointer&) = default;
};

// The desktop as the screen-cast streams show it: one stream per monitor, each placed on the
// desktop where the portal said, and the latest whole picture of each. A monitor's picture may
// have more pixels than its place on the desktop (a scaled monitor in a logical layout): its
// scale is its picture's size against its place's size, 1 until a picture came.
//
// Pixels are always taken "seen from" one monitor M: M's device pixels, with its top-left pixel
// at M's origin on the desktop; every other monitor N is put where the layout puts it, at its own
// device pixels. Along each axis, an N wholly before M ends where its far edge falls and one wholly
// after M starts where its origin falls (the offset from M's origin times M's scale), so that the
// two abut; an N beside M lines up with M where the later of the two origins lies, counted in the
// scale of the monitor it lies in. So the pixels of M are exact, a neighbour's are its own and meet
// M's as on the desktop, and at scale 1 this is the desktop itself. Points that no monitor covers
// are off the screen.
//
// It only looks at the buffers it is given: whoever hands over a buffer whose picture was taken
// must keep it mapped until the next picture of that monitor replaces it or forget_picture() is
// called.
class StreamDesktop final {
public:
    // Each monitor's place and size on the desktop, as the portal gives them.
    explicit StreamDesktop(std::vector<core::Rect> monitors);

    [[nodiscard]] std::size_t monitor_count() const { return m_monitors.size(); }

    // Takes the newest buffer of `monitor`: a cursor position moves the pointer, and a whole
    // picture in the agreed format replaces the monitor's picture. True when the picture was taken.
    bool take(std::size_t monitor, const StreamBuffer& buffer, const FrameFormat& format);
    // The buffer behind the monitor's picture is gone: the monitor has no pixels until the next.
    void forget_picture(std::size_t monitor);

    // Where the pointer was last seen; nothing before any stream told.
    [[nodiscard]] std::optional<StreamPointer> pointer() const;
    // Changes whenever a picture is taken or forgotten, so an equal value means equal pixels.
    [[nodiscard]] std::uint64_t generation() const { return m_generation; }

    // Copies the rectangle of `width` × `height` at `origin`, seen from monitor `seen_from`, into
    // `out` as 0xFFRRGGBB, rows `stride` pixels apart; what no picture shows is opaque black.
    void capture(std::uint32_t* out, std::ptrdiff_t stride, int width, int height, core::Point origin,
                 std::size_t seen_from) const;
    // The pixel at `at`, seen from monitor `seen_from`; core::kNoColor where no picture shows.
    [[nodiscard]] core::ColorRef read(core::Point at, std::size_t seen_from) const;

private:
    // A picture upright: pixel (x, y) is at `top_left + x * step_x + y * step_y`.
    struct Picture {
        const std::byte* top_left = nullptr;
        std::ptrdiff_t step_x = 0;
        std::ptrdiff_t step_y = 0;
        FrameByteOrder order = FrameByteOrder::bgrx;
    };
    struct Monitor {
        core::Rect place;
        // The upright picture's size: the device pixels.
        core::Size device;
        std::optional<Picture> picture;
    };

    // Where monitor `shown`'s device pixels start, seen from `seen_from`.
    [[nodiscard]] core::Point origin_of(std::size_t shown, std::size_t seen_from) const;
    // The monitor covering `at` seen from `seen_from`, that one first.
    [[nodiscard]] const Monitor* monitor_at(core::Point at, std::size_t seen_from) const;

    std::vector<Monitor> m_monitors;
    struct Cursor {
        std::size_t monitor = 0;
        core::Point offset;
        // Whether the offset lies on the monitor's picture.
        bool inside = false;
    };
    std::optional<Cursor> m_cursor;
    std::uint64_t m_generation = 0;
};

}  // namespace vistrel::platform
