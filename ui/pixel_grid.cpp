/*
 * Draws dotted marks on a copy of a picture, leaving the caller's image unchanged.
 */
#include "ui/pixel_grid.h"

#include <algorithm>
#include <cstdint>

namespace vistrel::ui {

QImage with_marks(const QImage& picture, std::span<const core::Rect> marks)
{
    QImage marked = picture.copy();
    for (const core::Rect& mark : marks) {
        // Clips the mark to the picture: x -2 with width 5 leaves columns 0 to 2. A mark wholly
        // outside gives an empty range.
        const int left = std::max(mark.origin.x, 0);
        const int right = std::min(mark.origin.x + mark.size.width, marked.width());
        const int top = std::max(mark.origin.y, 0);
        const int bottom = std::min(mark.origin.y + mark.size.height, marked.height());
        for (int y = top; y < bottom; ++y) {
            // Needs 32-bit pixels.
            auto* row = reinterpret_cast<std::uint32_t*>(marked.scanLine(y));
            for (int x = left; x < right; ++x) {
                row[x] = (x + y) % 2 == 0 ? 0xFF000000u : 0xFFFFFFFFu;
            }
        }
    }
    return marked;
}

}  // namespace vistrel::ui
