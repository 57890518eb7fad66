/*
 * Places one-pixel rings around the sampled square and the anchor's block, and paints them black
 * or white against the picture beneath. Drawing records the old colour and position of each pixel
 * it paints, and restoring writes these back. Erasing restores and then drops the record, while
 * forgetting drops it without touching the picture. A further draw needs one of the two first,
 * because it expects an empty record.
 */
#include "core/view_marks.h"

#include <algorithm>
#include <cassert>
#include <span>

namespace vistrel::core {

MarkRings mark_rings(Point pointer, Point capture_origin, int zoom_factor, int sample_size,
                     std::optional<Point> anchor)
{
    MarkRings marks;
    // The ring around `count` × `count` blocks whose top-left block shows screen pixel `first`.
    const auto ring_around = [&](Point first, int count) {
        // The ring lies just outside the blocks: at zoom 8, one block 10 screen pixels right of
        // the capture origin covers columns 80 to 87, and its ring starts at 79 with width 10,
        // ending at 88.
        return Rect{
            {(first.x - capture_origin.x) * zoom_factor - 1, (first.y - capture_origin.y) * zoom_factor - 1},
            {count * zoom_factor + 2, count * zoom_factor + 2}};
    };
    if (sample_size > 1) {
        const int reach = sample_size / 2;
        marks.rings[marks.count++] = ring_around({pointer.x - reach, pointer.y - reach}, sample_size);
    }
    if (anchor) {
        marks.rings[marks.count++] = ring_around(*anchor, 1);
    }
    return marks;
}

std::uint32_t ring_colour(std::uint32_t pixel)
{
    const std::uint32_t red = pixel >> 16 & 0xFFu;
    const std::uint32_t green = pixel >> 8 & 0xFFu;
    const std::uint32_t blue = pixel & 0xFFu;
    // Brightness as the eye weighs the channels, as the pixel grid weighs them.
    const std::uint32_t luma = (77 * red + 150 * green + 29 * blue) >> 8;
    // The weights add up to 256, so white reaches 255; a grey of 128 in each channel gives exactly
    // 128 and a black ring.
    return luma >= 128 ? 0xFF000000u : 0xFFFFFFFFu;
}

void ViewMarks::keep_and_paint(Pixels view, int x, int y)
{
    if (x < 0 || y < 0 || x >= view.width || y >= view.height) {
        return;
    }
    assert(m_kept_count < kMostKept);
    if (m_kept_count == kMostKept) {
        return;
    }
    // The old colour is kept before it is overwritten. A pixel painted twice would be kept twice,
    // and restoring in order would end with the first paint instead of the picture.
    std::uint32_t& pixel = view.data[y * view.stride + x];
    m_kept[m_kept_count++] = {x, y, pixel};
    pixel = ring_colour(pixel);
}

namespace {

bool on_ring(const Rect& ring, int x, int y)
{
    const int right = ring.origin.x + ring.size.width - 1;
    const int bottom = ring.origin.y + ring.size.height - 1;
    const bool inside = x >= ring.origin.x && x <= right && y >= ring.origin.y && y <= bottom;
    return inside && (x == ring.origin.x || x == right || y == ring.origin.y || y == bottom);
}

}  // namespace

void ViewMarks::draw(Pixels view, const MarkRings& rings)
{
    assert(m_kept_count == 0);
    m_drawn = rings;
    // Where rings cross, the pixel is painted once, against the picture: painting it again would
    // take the colour against the first ring's paint.
    const auto paint_once = [&](std::size_t ring_index, int x, int y) {
        for (std::size_t earlier = 0; earlier < ring_index; ++earlier) {
            if (on_ring(rings.rings[earlier], x, y)) {
                return;
            }
        }
        keep_and_paint(view, x, y);
    };
    for (std::size_t i = 0; i < rings.count; ++i) {
        const Rect ring = rings.rings[i];
        const int left = ring.origin.x;
        const int top = ring.origin.y;
        const int right = left + ring.size.width - 1;
        const int bottom = top + ring.size.height - 1;
        // Rings far outside the view cost nothing: only the rows and columns within it are walked.
        if (right < 0 || bottom < 0 || left >= view.width || top >= view.height) {
            continue;
        }
        // Only x is clipped here; top or bottom may still lie outside the view, and keep_and_paint
        // drops those pixels.
        for (int x = std::max(left, 0); x <= std::min(right, view.width - 1); ++x) {
            paint_once(i, x, top);
            // A ring one row high has the same top and bottom, which must not be painted twice.
            if (bottom != top) {
                paint_once(i, x, bottom);
            }
        }
        // The corners belong to the horizontal sides, so this walk starts below top and ends above
        // bottom.
        for (int y = std::max(top + 1, 0); y <= std::min(bottom - 1, view.height - 1); ++y) {
            paint_once(i, left, y);
            if (right != left) {
                paint_once(i, right, y);
            }
        }
    }
}

void ViewMarks::restore_into(Pixels view) const
{
    for (const Kept& kept : std::span(m_kept).first(m_kept_count)) {
        // The view may be smaller than the one drawn on. Kept coordinates are never negative, so
        // the upper limits are enough.
        if (kept.x < view.width && kept.y < view.height) {
            view.data[kept.y * view.stride + kept.x] = kept.pixel;
        }
    }
}

void ViewMarks::erase(Pixels view)
{
    restore_into(view);
    forget();
}

void ViewMarks::forget()
{
    // The old entries stay in the array, but with a count of zero a later restore writes nothing.
    m_kept_count = 0;
    m_drawn = {};
}

}  // namespace vistrel::core
