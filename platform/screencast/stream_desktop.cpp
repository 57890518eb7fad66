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

// `value * numerator / denominator` rounded down, also below 0; a denominator of 0 scales by 1.
int scaled(std::int64_t value, int numerator, int denominator)
{
    if (denominator <= 0 || numerator <= 0) {
        return static_cast<int>(value);
    }
    const std::int64_t product = value * numerator;
    std::int64_t quotient = product / denominator;
    if (product % denominator != 0 && product < 0) {
        --quotient;
    }
    return static_cast<int>(quotient);
}

bool inside(const core::Rect& part, core::Size size)
{
    return part.size.width > 0 && part.size.height > 0 && part.origin.x >= 0 && part.origin.y >= 0 &&
           std::int64_t{part.origin.x} + part.size.width <= size.width &&
           std::int64_t{part.origin.y} + part.size.height <= size.height;
}

// The part of the buffer that shows the monitor, in buffer pixels; a crop that does not fit the
// picture is no part of it.
std::optional<core::Rect> shown_part(const StreamBuffer& buffer, const FrameFormat& format)
{
    if (!buffer.crop) {
        return core::Rect{{0, 0}, format.size};
    }
    if (!inside(*buffer.crop, format.size)) {
        return std::nullopt;
    }
    return buffer.crop;
}

// Whether the buffer holds a whole picture of `format` inside the memory mapped for it, and a crop
// inside that picture.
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
    if (needed > buffer.size || buffer.offset > buffer.mapped || needed > buffer.mapped - buffer.offset) {
        return false;
    }
    return shown_part(buffer, format).has_value();
}

bool turned_sideways(FrameTransform transform)
{
    switch (transform) {
    case FrameTransform::turned_90:
    case FrameTransform::turned_270:
    case FrameTransform::flipped_90:
    case FrameTransform::flipped_270:
        return true;
    default:
        return false;
    }
}

// Where the upright picture's top-left pixel is in the (cropped) buffer, and which way one step
// right and one step down go there, in buffer pixels.
struct Axes {
    core::Point corner;
    core::Point step_x;
    core::Point step_y;
};

Axes axes_of(FrameTransform transform, core::Size upright)
{
    const int w = upright.width - 1;
    const int h = upright.height - 1;
    switch (transform) {
    case FrameTransform::none:
        break;
    case FrameTransform::turned_90:
        return {{0, w}, {0, -1}, {1, 0}};
    case FrameTransform::turned_180:
        return {{w, h}, {-1, 0}, {0, -1}};
    case FrameTransform::turned_270:
        return {{h, 0}, {0, 1}, {-1, 0}};
    case FrameTransform::flipped:
        return {{w, 0}, {-1, 0}, {0, 1}};
    case FrameTransform::flipped_90:
        return {{0, 0}, {0, 1}, {1, 0}};
    case FrameTransform::flipped_180:
        return {{0, h}, {1, 0}, {0, -1}};
    case FrameTransform::flipped_270:
        return {{h, w}, {0, -1}, {-1, 0}};
    }
    return {{0, 0}, {1, 0}, {0, 1}};
}

core::Size upright_size(const StreamBuffer& buffer, const core::Rect& shown)
{
    const core::Size part = shown.size;
    return turned_sideways(buffer.transform) ? core::Size{part.height, part.width} : part;
}

}  // namespace

StreamDesktop::StreamDesktop(std::vector<core::Rect> monitors)
{
    for (const core::Rect& place : monitors) {
        m_monitors.push_back({place, place.size, std::nullopt});
    }
}

bool StreamDesktop::take(std::size_t monitor, const StreamBuffer& buffer, const FrameFormat& format)
{
    Monitor& target = m_monitors.at(monitor);
    const bool whole = holds_picture(buffer, format);
    const core::Rect part = shown_part(buffer, format).value_or(core::Rect{{0, 0}, format.size});
    if (whole) {
        target.device = upright_size(buffer, part);
    }
    if (buffer.cursor) {
        // The cursor is in the buffer's pixels: into the shown part, then upright.
        const Axes axes = axes_of(buffer.transform, target.device);
        const int bx = buffer.cursor->x - part.origin.x - axes.corner.x;
        const int by = buffer.cursor->y - part.origin.y - axes.corner.y;
        const core::Point offset{bx * axes.step_x.x + by * axes.step_x.y,
                                 bx * axes.step_y.x + by * axes.step_y.y};
        // Near an edge the pointer's image overlaps two monitors, and both streams tell where it
        // is: the monitor under the pointer itself wins.
        const bool inside = area_of({0, 0}, target.device).contains(offset);
        if (inside || !m_cursor || m_cursor->monitor == monitor || !m_cursor->inside) {
            m_cursor = Cursor{monitor, offset, inside};
        }
    }
    if (!whole) {
        return false;
    }
    const Axes axes = axes_of(buffer.transform, target.device);
    const auto byte_of = [&buffer](core::Point step) {
        return step.x * std::ptrdiff_t{4} + step.y * buffer.stride;
    };
    const std::byte* shown = buffer.data + buffer.offset + byte_of(part.origin);
    target.picture =
        Picture{shown + byte_of(axes.corner), byte_of(axes.step_x), byte_of(axes.step_y), format.order};
    ++m_generation;
    return true;
}

void StreamDesktop::forget_picture(std::size_t monitor)
{
    if (std::exchange(m_monitors.at(monitor).picture, std::nullopt)) {
        ++m_generation;
    }
}

std::optional<StreamPointer> StreamDesktop::pointer() const
{
    if (!m_cursor) {
        return std::nullopt;
    }
    const Monitor& on = m_monitors.at(m_cursor->monitor);
    const core::Point offset = m_cursor->offset;
    return StreamPointer{m_cursor->monitor,
                         {on.place.origin.x + offset.x, on.place.origin.y + offset.y},
                         {on.place.origin.x + scaled(offset.x, on.place.size.width, on.device.width),
                          on.place.origin.y + scaled(offset.y, on.place.size.height, on.device.height)}};
}

core::Point StreamDesktop::origin_of(std::size_t shown, std::size_t seen_from) const
{
    const Monitor& from = m_monitors.at(seen_from);
    const Monitor& other = m_monitors.at(shown);
    // Along each axis: a monitor wholly before the one seen from ends where its far edge falls, one
    // wholly after it starts where its origin falls, so that the two abut as on the desktop
    // whatever their scales; one beside it lines up with it at the nearer of the two origins,
    // counted in the scale of the monitor that origin lies in.
    const auto place = [](int from_origin, int from_logical, int from_device, int origin, int logical,
                          int device) {
        const std::int64_t end = std::int64_t{origin} + logical;
        if (end <= from_origin) {
            return from_origin + scaled(end - from_origin, from_device, from_logical) - device;
        }
        if (origin < from_origin) {
            return from_origin - scaled(std::int64_t{from_origin} - origin, device, logical);
        }
        return from_origin + scaled(std::int64_t{origin} - from_origin, from_device, from_logical);
    };
    return {place(from.place.origin.x, from.place.size.width, from.device.width, other.place.origin.x,
                  other.place.size.width, other.device.width),
            place(from.place.origin.y, from.place.size.height, from.device.height, other.place.origin.y,
                  other.place.size.height, other.device.height)};
}

const StreamDesktop::Monitor* StreamDesktop::monitor_at(core::Point at, std::size_t seen_from) const
{
    if (area_of(origin_of(seen_from, seen_from), m_monitors.at(seen_from).device).contains(at)) {
        return &m_monitors[seen_from];
    }
    for (std::size_t i = 0; i < m_monitors.size(); ++i) {
        if (area_of(origin_of(i, seen_from), m_monitors[i].device).contains(at)) {
            return &m_monitors[i];
        }
    }
    return nullptr;
}

void StreamDesktop::capture(std::uint32_t* out, std::ptrdiff_t stride, int width, int height,
                            core::Point origin, std::size_t seen_from) const
{
    for (int y = 0; y < height; ++y) {
        std::fill_n(out + y * stride, width, core::kOpaqueBlack);
    }
    const core::ScreenArea wanted = area_of(origin, {width, height});
    const auto copy = [&](std::size_t i) {
        const Monitor& monitor = m_monitors.at(i);
        if (!monitor.picture) {
            return;
        }
        const Picture& picture = *monitor.picture;
        const core::Point place = origin_of(i, seen_from);
        const core::ScreenArea shown = area_of(place, monitor.device).intersected(wanted);
        for (std::int64_t y = shown.top; y < shown.bottom; ++y) {
            const std::byte* source =
                picture.top_left + (y - place.y) * picture.step_y + (shown.left - place.x) * picture.step_x;
            std::uint32_t* target = out + (y - origin.y) * stride + (shown.left - origin.x);
            for (int x = 0; x < shown.width(); ++x) {
                target[x] = to_argb(source + x * picture.step_x, picture.order);
            }
        }
    };
    // The others first, so that where a neighbour's pixels reach into the monitor seen from, it
    // is that monitor's own pixels that show; among the others, the first one listed wins. No list
    // of them is made: this runs on every tick, which allocates nothing.
    for (std::size_t i = m_monitors.size(); i-- > 0;) {
        if (i != seen_from) {
            copy(i);
        }
    }
    copy(seen_from);
}

core::ColorRef StreamDesktop::read(core::Point at, std::size_t seen_from) const
{
    const Monitor* monitor = monitor_at(at, seen_from);
    if (monitor == nullptr || !monitor->picture) {
        return core::kNoColor;
    }
    const core::Point place = origin_of(static_cast<std::size_t>(monitor - m_monitors.data()), seen_from);
    const Picture& picture = *monitor->picture;
    return core::to_colorref(
        to_argb(picture.top_left + (at.x - place.x) * picture.step_x + (at.y - place.y) * picture.step_y,
                picture.order));
}

}  // namespace vistrel::platform
