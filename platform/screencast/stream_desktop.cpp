#include "platform/screencast/stream_desktop.h"

#include "core/screen_area.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vistrel::platform {
namespace {

core::ScreenArea area_of(core::Point origin, core::Size size)
{
    return {origin.x, origin.y, std::int64_t{origin.x} + size.width, std::int64_t{origin.y} + size.height};
}

std::uint32_t to_argb(const std::byte* pixel, FrameByteOrder order)
{
    std::uint32_t value = 0;
    std::memcpy(&value, pixel, sizeof value);
    if (order == FrameByteOrder::rgbx) {
        value = (value & 0xFFu) << 16 | (value & 0xFF00u) | (value >> 16 & 0xFFu);
    }
    return value | core::kOpaqueBlack;
}

// Whether the buffer holds a whole picture of `format` inside the memory mapped for it.
bool holds_picture(const StreamBuffer& buffer, const FrameFormat& format)
{
    if (buffer.corrupted || buffer.data == nullptr || buffer.size == 0 || format.size.width <= 0 ||
        format.size.height <= 0) {
        return false;
    }
    const auto row = static_cast<std::size_t>(format.size.width) * 4;
    if (buffer.stride <= 0 || static_cast<std::size_t>(buffer.stride) < row) {
        return false;
    }
    const std::size_t needed = static_cast<std::size_t>(buffer.stride) * (format.size.height - 1) + row;
    return needed <= buffer.size && buffer.offset <= buffer.mapped && needed <= buffer.mapped - buffer.offset;
}

}  // namespace

StreamDesktop::StreamDesktop(std::vector<core::Rect> monitors)
{
    for (const core::Rect& place : monitors) {
        m_monitors.push_back({place, std::nullopt});
    }
}

bool StreamDesktop::take(std::size_t monitor, const StreamBuffer& buffer, const FrameFormat& format)
{
    Monitor& target = m_monitors.at(monitor);
    if (buffer.cursor) {
        m_pointer =
            core::Point{target.place.origin.x + buffer.cursor->x, target.place.origin.y + buffer.cursor->y};
    }
    if (!holds_picture(buffer, format)) {
        return false;
    }
    target.picture = Picture{buffer.data + buffer.offset, buffer.stride, format.size, format.order};
    ++m_generation;
    return true;
}

void StreamDesktop::forget_picture(std::size_t monitor)
{
    if (std::exchange(m_monitors.at(monitor).picture, std::nullopt)) {
        ++m_generation;
    }
}

void StreamDesktop::capture(std::uint32_t* out, std::ptrdiff_t stride, int width, int height,
                            core::Point origin) const
{
    for (int y = 0; y < height; ++y) {
        std::fill_n(out + y * stride, width, core::kOpaqueBlack);
    }
    const core::ScreenArea wanted = area_of(origin, {width, height});
    for (const Monitor& monitor : m_monitors) {
        if (!monitor.picture) {
            continue;
        }
        const Picture& picture = *monitor.picture;
        // A picture larger than its monitor is cut at the monitor's edge, a smaller one leaves black.
        const core::ScreenArea shown = area_of(monitor.place.origin, monitor.place.size)
                                           .intersected(area_of(monitor.place.origin, picture.size))
                                           .intersected(wanted);
        for (std::int64_t y = shown.top; y < shown.bottom; ++y) {
            const std::byte* source = picture.pixels + (y - monitor.place.origin.y) * picture.stride +
                                      (shown.left - monitor.place.origin.x) * 4;
            std::uint32_t* target = out + (y - origin.y) * stride + (shown.left - origin.x);
            for (int x = 0; x < shown.width(); ++x) {
                target[x] = to_argb(source + std::ptrdiff_t{x} * 4, picture.order);
            }
        }
    }
}

core::ColorRef StreamDesktop::read(core::Point at) const
{
    core::ColorRef colour = core::kNoColor;
    for (const Monitor& monitor : m_monitors) {
        if (!area_of(monitor.place.origin, monitor.place.size).contains(at)) {
            continue;
        }
        colour = core::to_colorref(core::kOpaqueBlack);
        const int x = at.x - monitor.place.origin.x;
        const int y = at.y - monitor.place.origin.y;
        if (monitor.picture && x < monitor.picture->size.width && y < monitor.picture->size.height) {
            const Picture& picture = *monitor.picture;
            colour = core::to_colorref(to_argb(
                picture.pixels + std::ptrdiff_t{y} * picture.stride + std::ptrdiff_t{x} * 4, picture.order));
        }
    }
    return colour;
}

}  // namespace vistrel::platform
