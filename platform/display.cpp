/*
 * Supplies the view bitmap for displays that don't override create_view_bitmap: plain memory that
 * starts opaque black, ignores the window it is asked for, and leaves painting to its holder.
 */
#include "platform/display.h"

#include <vector>

namespace vistrel::platform {
namespace {

class MemoryViewBitmap final : public ViewBitmap {
public:
    MemoryViewBitmap(int width, int height)
        : m_width(width), m_height(height),
          m_pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), core::kOpaqueBlack)
    {
    }

    [[nodiscard]] int width() const override { return m_width; }
    [[nodiscard]] int height() const override { return m_height; }
    [[nodiscard]] std::ptrdiff_t stride() const override { return m_width; }
    [[nodiscard]] std::uint32_t* pixels() override { return m_pixels.data(); }
    bool present() override { return false; }

private:
    int m_width;
    int m_height;
    std::vector<std::uint32_t> m_pixels;
};

}  // namespace

std::unique_ptr<ViewBitmap> Display::create_view_bitmap(std::uint64_t, int width, int height)
{
    // Must come before the constructor, where a negative size cast to size_t would become a huge
    // element count. Zero passes and gives an empty bitmap.
    if (width < 0 || height < 0) {
        throw std::invalid_argument("view bitmap size must not be negative");
    }
    return std::make_unique<MemoryViewBitmap>(width, height);
}

}  // namespace vistrel::platform
