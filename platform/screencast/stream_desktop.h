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
    // The pointer's position in the stream's pixels, when the buffer tells it.
    std::optional<core::Point> cursor;
};

// The desktop as the screen-cast streams show it: one stream per monitor, each placed on the
// desktop where the portal said, and the latest whole picture of each. Points that no monitor
// covers are off the screen. It only looks at the buffers it is given: whoever hands over a
// buffer whose picture was taken must keep it mapped until the next picture of that monitor
// replaces it or forget_picture() is called.
class StreamDesktop final {
public:
    // Each monitor's place and size on the desktop, in device pixels.
    explicit StreamDesktop(std::vector<core::Rect> monitors);

    [[nodiscard]] std::size_t monitor_count() const { return m_monitors.size(); }

    // Takes the newest buffer of `monitor`: a cursor position moves the pointer, and a whole
    // picture in the agreed format replaces the monitor's picture. True when the picture was taken.
    bool take(std::size_t monitor, const StreamBuffer& buffer, const FrameFormat& format);
    // The buffer behind the monitor's picture is gone: the monitor shows black until the next.
    void forget_picture(std::size_t monitor);

    // Where the pointer was last seen on the desktop; nothing before any stream told.
    [[nodiscard]] std::optional<core::Point> pointer() const { return m_pointer; }
    // Changes whenever a picture is taken or forgotten, so an equal value means equal pixels.
    [[nodiscard]] std::uint64_t generation() const { return m_generation; }

    // Copies the desktop's rectangle of `width` × `height` at `origin` into `out` as 0xFFRRGGBB,
    // rows `stride` pixels apart; what no picture shows is opaque black.
    void capture(std::uint32_t* out, std::ptrdiff_t stride, int width, int height, core::Point origin) const;
    // The pixel at `at`; core::kNoColor off every monitor, black on a monitor without a picture.
    [[nodiscard]] core::ColorRef read(core::Point at) const;

private:
    struct Picture {
        const std::byte* pixels = nullptr;
        std::ptrdiff_t stride = 0;
        core::Size size;
        FrameByteOrder order = FrameByteOrder::bgrx;
    };
    struct Monitor {
        core::Rect place;
        std::optional<Picture> picture;
    };

    std::vector<Monitor> m_monitors;
    std::optional<core::Point> m_pointer;
    std::uint64_t m_generation = 0;
};

}  // namespace vistrel::platform
