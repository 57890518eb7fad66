#include "platform/win32/win32_display.h"

#include "core/screen_area.h"
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace vistrel::platform {
namespace {

struct DcDeleter {
    void operator()(HDC dc) const { DeleteDC(dc); }
};
using OwnedDc = std::unique_ptr<std::remove_pointer_t<HDC>, DcDeleter>;

struct BitmapDeleter {
    void operator()(HBITMAP bitmap) const { DeleteObject(bitmap); }
};
using OwnedBitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter>;

// Keeps a bitmap selected into a memory context and selects the context's first bitmap back at the
// end: GDI deletes no bitmap that is still selected.
class Selection final {
public:
    Selection(HDC dc, HBITMAP bitmap) : m_dc(dc), m_previous(SelectObject(dc, bitmap)) {}
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;
    ~Selection() { SelectObject(m_dc, m_previous); }

private:
    HDC m_dc;
    HGDIOBJ m_previous;
};

BOOL CALLBACK add_monitor(HMONITOR, HDC, LPRECT area, LPARAM list)
{
    reinterpret_cast<std::vector<core::ScreenArea>*>(list)->push_back(
        {area->left, area->top, area->right, area->bottom});
    return TRUE;
}

class Win32CaptureBitmap final : public CaptureBitmap {
public:
    // An empty bitmap holds no GDI objects: GDI makes no DIB section without pixels.
    Win32CaptureBitmap(const void* owner, HDC screen, int width, int height)
        : m_owner(owner), m_width(width), m_height(height)
    {
        if (width == 0 || height == 0) {
            return;
        }
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;  // top-down: row 0 is the top row, as the caller reads it
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        m_bitmap.reset(CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        m_dc.reset(CreateCompatibleDC(screen));
        if (!m_bitmap || !m_dc || bits == nullptr) {
            throw DisplayError("cannot create a capture bitmap");
        }
        m_selection.emplace(m_dc.get(), m_bitmap.get());
        m_pixels = static_cast<std::uint32_t*>(bits);
        std::fill_n(m_pixels, pixel_count(), core::kOpaqueBlack);
    }

    [[nodiscard]] int width() const override { return m_width; }
    [[nodiscard]] int height() const override { return m_height; }
    [[nodiscard]] std::ptrdiff_t stride() const override { return m_width; }
    [[nodiscard]] const std::uint32_t* pixels() const override { return m_pixels; }

    [[nodiscard]] const void* owner() const { return m_owner; }
    [[nodiscard]] bool empty() const { return m_pixels == nullptr; }
    [[nodiscard]] HDC dc() const { return m_dc.get(); }
    [[nodiscard]] std::uint32_t* data() { return m_pixels; }
    [[nodiscard]] std::size_t pixel_count() const
    {
        return static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height);
    }

private:
    const void* m_owner;
    int m_width;
    int m_height;
    OwnedBitmap m_bitmap;
    OwnedDc m_dc;
    std::optional<Selection> m_selection;
    std::uint32_t* m_pixels = nullptr;
};

}  // namespace

struct Win32Display::State {
    OwnedDc screen;
    std::vector<core::ScreenArea> monitors;  // reused, so that a tick allocates nothing
    std::vector<core::ScreenArea>
        blitted;  // the parts of the last capture that a blit filled; reused as well
    core::Point last_cursor;

    // Monitors come and go while the program runs; asking costs less than one blit.
    const std::vector<core::ScreenArea>& current_monitors()
    {
        monitors.clear();
        EnumDisplayMonitors(nullptr, nullptr, add_monitor, reinterpret_cast<LPARAM>(&monitors));
        return monitors;
    }

    [[nodiscard]] bool on_a_monitor(core::Point at) const
    {
        return std::any_of(monitors.begin(), monitors.end(),
                           [at](const core::ScreenArea& monitor) { return monitor.contains(at); });
    }

    // GetPixel gives CLR_INVALID, all bits set like core::kNoColor, where it cannot read.
    [[nodiscard]] core::ColorRef read_pixel(core::Point at) const
    {
        return on_a_monitor(at) ? GetPixel(screen.get(), at.x, at.y) : core::kNoColor;
    }

    void capture_into(Win32CaptureBitmap& bitmap, core::Point origin);

    [[nodiscard]] Win32CaptureBitmap& own(CaptureBitmap& target) const
    {
        auto* bitmap = dynamic_cast<Win32CaptureBitmap*>(&target);
        if (bitmap == nullptr || bitmap->owner() != this) {
            throw std::invalid_argument("capture bitmap from another display");
        }
        return *bitmap;
    }
};

Win32Display::Win32Display()
{
    OwnedDc screen(CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr));
    if (!screen) {
        throw DisplayError("no display: cannot open a context on the Windows desktop");
    }
    m_state = std::make_unique<State>(
        State{.screen = std::move(screen), .monitors = {}, .blitted = {}, .last_cursor = {}});
}

Win32Display::~Win32Display() = default;

core::Point Win32Display::cursor_pos()
{
    // Without access to the desktop (a locked workstation) the last known position stays.
    if (POINT point{}; GetCursorPos(&point)) {
        m_state->last_cursor = {point.x, point.y};
    }
    return m_state->last_cursor;
}

void Win32Display::set_cursor_pos(core::Point at)
{
    // The nearest point of the nearest monitor: the virtual screen may have gaps between monitors.
    core::Point target = at;
    std::int64_t best = std::numeric_limits<std::int64_t>::max();
    for (const core::ScreenArea& monitor : m_state->current_monitors()) {
        const std::int64_t x = std::clamp<std::int64_t>(at.x, monitor.left, monitor.right - 1);
        const std::int64_t y = std::clamp<std::int64_t>(at.y, monitor.top, monitor.bottom - 1);
        const std::int64_t distance = (x - at.x) * (x - at.x) + (y - at.y) * (y - at.y);
        if (distance < best) {
            best = distance;
            target = {static_cast<int>(x), static_cast<int>(y)};
        }
    }
    SetCursorPos(target.x, target.y);
    m_state->last_cursor = target;
}

int Win32Display::bits_per_pixel() const
{
    return GetDeviceCaps(m_state->screen.get(), BITSPIXEL) * GetDeviceCaps(m_state->screen.get(), PLANES);
}

std::unique_ptr<CaptureBitmap> Win32Display::create_capture_bitmap(int width, int height)
{
    if (width < 0 || height < 0) {
        throw std::invalid_argument("capture bitmap size must not be negative");
    }
    return std::make_unique<Win32CaptureBitmap>(m_state.get(), m_state->screen.get(), width, height);
}

void Win32Display::capture(CaptureBitmap& target, core::Point origin)
{
    m_state->capture_into(m_state->own(target), origin);
}

void Win32Display::State::capture_into(Win32CaptureBitmap& bitmap, core::Point origin)
{
    current_monitors();
    blitted.clear();
    if (bitmap.empty()) {
        return;
    }
    std::uint32_t* const pixels = bitmap.data();
    std::fill_n(pixels, bitmap.pixel_count(), 0u);
    // Only the parts on a monitor are blitted: a source rectangle that reaches off the screen may
    // come back with every window in it black (Wine does so), and gaps between monitors show nothing.
    const core::ScreenArea wanted{origin.x, origin.y, std::int64_t{origin.x} + bitmap.width(),
                                  std::int64_t{origin.y} + bitmap.height()};
    for (const core::ScreenArea& monitor : monitors) {
        const core::ScreenArea part = wanted.intersected(monitor);
        if (part.empty()) {
            continue;
        }
        if (BitBlt(bitmap.dc(), static_cast<int>(part.left - origin.x), static_cast<int>(part.top - origin.y),
                   part.width(), part.height(), screen.get(), static_cast<int>(part.left),
                   static_cast<int>(part.top), SRCCOPY)) {
            blitted.push_back(part);
        }
    }
    // The blits must have landed before the pixels are touched; GDI leaves the alpha byte 0, and
    // what no monitor showed is still 0 and becomes opaque black.
    GdiFlush();
    std::for_each(pixels, pixels + bitmap.pixel_count(), [](std::uint32_t& pixel) { pixel |= 0xFF000000u; });
}

void Win32Display::capture_and_read(CaptureBitmap& target, core::Point origin,
                                    std::span<const core::Point> at, std::span<core::ColorRef> out)
{
    if (at.size() != out.size()) {
        throw std::invalid_argument("capture_and_read needs one output per point");
    }
    Win32CaptureBitmap& bitmap = m_state->own(target);
    m_state->capture_into(bitmap, origin);
    // Each GetPixel is a trip to the display driver (to the X server under Wine); a point the
    // capture just blitted is already in the bitmap. A failed blit leaves its points to GetPixel,
    // which answers for them as get_pixels would.
    const std::uint32_t* const pixels = bitmap.pixels();
    for (std::size_t i = 0; i < at.size(); ++i) {
        const core::Point point = at[i];
        const bool captured = std::ranges::any_of(
            m_state->blitted, [point](const core::ScreenArea& part) { return part.contains(point); });
        out[i] =
            captured
                ? core::to_colorref(pixels[(point.y - origin.y) * bitmap.stride() + (point.x - origin.x)])
                : m_state->read_pixel(point);
    }
}

void Win32Display::get_pixels(std::span<const core::Point> at, std::span<core::ColorRef> out)
{
    if (at.size() != out.size()) {
        throw std::invalid_argument("get_pixels needs one output per point");
    }
    m_state->current_monitors();
    std::ranges::transform(at, out.begin(), [this](core::Point point) { return m_state->read_pixel(point); });
}

std::unique_ptr<Display> open_display(DisplayOptions)
{
    return std::make_unique<Win32Display>();
}

}  // namespace vistrel::platform
