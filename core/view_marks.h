#pragma once

#include "core/geometry.h"
#include "core/magnify.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace vistrel::core {

// Outlines drawn over the magnified picture, each a ring one device pixel wide just outside the
// blocks it surrounds: the sampled square around the pointer's block, and the anchor's block.
struct MarkRings {
    std::array<Rect, 2> rings{};  // view (device) pixels: the ring's outer edge
    std::size_t count = 0;
    friend bool operator==(const MarkRings&, const MarkRings&) = default;
};

// The rings for a picture magnified `zoom_factor` times from a capture at `capture_origin` (screen
// pixels): the sample square when `sample_size` is above 1, and the anchor's block when there is
// an anchor. A ring may lie partly or wholly outside the view; drawing clips it.
[[nodiscard]] MarkRings mark_rings(Point pointer, Point capture_origin, int zoom_factor, int sample_size,
                                   std::optional<Point> anchor);

// The colour of a ring over a pixel (0xAARRGGBB): black over light pixels and white over dark
// ones, so a ring shows on any picture.
[[nodiscard]] std::uint32_t ring_colour(std::uint32_t pixel);

// Rings drawn into a picture, with the pixels they cover kept aside so that the picture can be
// given back without them.
class ViewMarks final {
public:
    // Draws `rings` into `view`, which must hold no rings of this object's (erase() first).
    void draw(Pixels view, const MarkRings& rings);
    // Puts the covered pixels back into `view`, the picture the rings were drawn into or a copy of it.
    void restore_into(Pixels view) const;
    // Takes the rings out of `view` and forgets them.
    void erase(Pixels view);
    // The picture under the rings was replaced: there is nothing to put back.
    void forget();

    [[nodiscard]] const MarkRings& drawn() const { return m_drawn; }

private:
    struct Kept {
        int x = 0;
        int y = 0;
        std::uint32_t pixel = 0;
    };
    void keep_and_paint(Pixels view, int x, int y);

    // Enough for the largest sample square at zoom 8 and the anchor's ring.
    static constexpr std::size_t kMostKept = 320;
    std::array<Kept, kMostKept> m_kept{};
    std::size_t m_kept_count = 0;
    MarkRings m_drawn;
};

}  // namespace vistrel::core
