/*
 * Keeps a desktop image in memory and answers pointer, capture and pixel queries from it, counting
 * them so that a test can check them. Points come in screen coordinates; on_screen() tests them
 * before index_of() turns them into a row-by-row index relative to the origin. capture() fills
 * only bitmaps made by create_capture_bitmap() of the same display. A place off the desktop
 * captures as opaque black but reads as kNoColor.
 */
#include "platform/fake/fake_display.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace vistrel::platform {
namespace {

std::size_t pixel_count(int width, int height)
{
    // Must precede the casts, which would turn -1 into a huge unsigned count.
    if (width < 0 || height < 0) {
        throw std::invalid_argument("image size must not be negative");
    }
    // Widened before multiplying: 50000 by 50000 would overflow an int.
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

// Index of a pixel in an image `width` pixels wide whose top-left pixel is at `origin`.
std::size_t index_of(core::Point at, core::Point origin, int width)
{
    // With origin (-100, 0) and width 200, point (-90, 2) gives 2 * 200 + 10 = 410. The point must
    // already be known to lie inside the image.
    return static_cast<std::size_t>(at.y - origin.y) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(at.x - origin.x);
}

class FakeCaptureBitmap final : public CaptureBitmap {
public:
    FakeCaptureBitmap(const FakeDisplay* owner, int width, int height)
        : m_owner(owner), m_width(width), m_height(height),
          m_pixels(pixel_count(width, height), core::kOpaqueBlack)
    {
    }

    [[nodiscard]] int width() const override { return m_width; }
    [[nodiscard]] int height() const override { return m_height; }
    // Counted in pixels, not bytes; rows have no padding.
    [[nodiscard]] std::ptrdiff_t stride() const override { return m_width; }
    [[nodiscard]] const std::uint32_t* pixels() const override { return m_pixels.data(); }

    [[nodiscard]] const FakeDisplay* owner() const { return m_owner; }
    [[nodiscard]] std::uint32_t& at(int x, int y) { return m_pixels[index_of({x, y}, {}, m_width)]; }

private:
    const FakeDisplay* m_owner;
    int m_width;
    int m_height;
    std::vector<std::uint32_t> m_pixels;
};

}  // namespace

FakeDisplay::FakeDisplay(int width, int height, core::Point origin)
    : m_width(width), m_height(height), m_origin(origin),
      m_pixels(pixel_count(width, height), core::kOpaqueBlack)
{
}

bool FakeDisplay::on_screen(core::Point at) const
{
    // The far edges are exclusive: origin 100 and width 50 accept x from 100 to 149.
    return at.x >= m_origin.x && at.x - m_origin.x < m_width && at.y >= m_origin.y &&
           at.y - m_origin.y < m_height;
}

core::Point FakeDisplay::cursor_pos()
{
    ++m_pointer_queries;
    if (m_change_descriptor >= 0) {
        std::array<char, 64> taken{};
        // Empties the pipe, so bytes already seen do not keep it readable. The loop ends on -1
        // when a non-blocking pipe is empty, or on 0 once the writer has closed; a blocking
        // descriptor could hang here.
        while (read(m_change_descriptor, taken.data(), taken.size()) > 0) {
        }
    }
    return m_cursor;
}

std::vector<int> FakeDisplay::change_descriptors() const
{
    if (m_change_descriptor < 0) {
        return {};
    }
    return {m_change_descriptor};
}

void FakeDisplay::set_cursor_pos(core::Point at)
{
    // std::clamp needs its upper bound no lower than its lower one, so an empty desktop counts as
    // one pixel wide and high, and the pointer lands on the origin.
    m_cursor = {std::clamp(at.x, m_origin.x, m_origin.x + std::max(m_width, 1) - 1),
                std::clamp(at.y, m_origin.y, m_origin.y + std::max(m_height, 1) - 1)};
}

void FakeDisplay::set_pixel(core::Point at, std::uint32_t rgb)
{
    if (!on_screen(at)) {
        throw std::out_of_range("pixel outside the fake desktop");
    }
    m_pixels[index_of(at, m_origin, m_width)] = rgb;
}

void FakeDisplay::fill(std::uint32_t rgb)
{
    std::fill(m_pixels.begin(), m_pixels.end(), rgb);
}

std::unique_ptr<CaptureBitmap> FakeDisplay::create_capture_bitmap(int width, int height)
{
    auto bitmap = std::make_unique<FakeCaptureBitmap>(this, width, height);
    ++m_bitmaps_created;
    return bitmap;
}

void FakeDisplay::capture(CaptureBitmap& target, core::Point origin)
{
    auto* bitmap = dynamic_cast<FakeCaptureBitmap*>(&target);
    // The owner is compared by address only and never dereferenced.
    if (bitmap == nullptr || bitmap->owner() != this) {
        throw std::invalid_argument("capture bitmap from another display");
    }
    ++m_captures;
    for (int y = 0; y < bitmap->height(); ++y) {
        for (int x = 0; x < bitmap->width(); ++x) {
            const core::Point screen{origin.x + x, origin.y + y};
            bitmap->at(x, y) =
                on_screen(screen) ? m_pixels[index_of(screen, m_origin, m_width)] : core::kOpaqueBlack;
        }
    }
}

void FakeDisplay::get_pixels(std::span<const core::Point> at, std::span<core::ColorRef> out)
{
    if (at.size() != out.size()) {
        throw std::invalid_argument("get_pixels needs one output per point");
    }
    for (std::size_t i = 0; i < at.size(); ++i) {
        // Runs before the bounds test and the fetch, so a pixel changed by the action already
        // shows in this read.
        if (m_before_pixel_read) {
            m_before_pixel_read();
        }
        // Points off the desktop count as reads too.
        ++m_pixel_reads;
        if (!on_screen(at[i])) {
            out[i] = core::kNoColor;
            continue;
        }
        const std::uint32_t rgb = m_pixels[index_of(at[i], m_origin, m_width)];
        out[i] = core::to_colorref(rgb);
    }
}

bool FakeDisplay::show_caption(std::uint64_t window, std::string_view caption)
{
    // A refused caption is not recorded.
    if (!m_shows_captions || window == 0) {
        return false;
    }
    m_captions.emplace_back(window, caption);
    return true;
}

}  // namespace vistrel::platform
