/*
 * Steps through the permitted sample sizes, lists the pixels of a sample square and averages
 * colours into one.
 */
#include "core/sample_area.h"

#include <algorithm>
#include <cassert>
#include <cstdint>

namespace vistrel::core {

bool is_sample_size(int size)
{
    return std::ranges::find(kSampleSizes, size) != kSampleSizes.end();
}

int next_sample_size(int size, int notches)
{
    const auto found = std::ranges::find(kSampleSizes, size);
    // A size outside the table has no position to step from, so it comes back unchanged.
    if (found == kSampleSizes.end()) {
        return size;
    }
    // From size 3 at index 1, two notches reach index 3, size 7, while -5 stops at index 0, size
    // 1.
    const auto index =
        std::clamp<std::ptrdiff_t>((found - kSampleSizes.begin()) + notches, 0, std::ssize(kSampleSizes) - 1);
    return kSampleSizes[static_cast<std::size_t>(index)];
}

std::span<const Point> sample_points(Point centre, int size, SamplePoints& storage)
{
    assert(is_sample_size(size));
    // The sizes are odd, so a reach of 2 on either side of the centre makes 5 pixels. The returned
    // span points into storage and must not outlive it.
    const int reach = size / 2;
    std::size_t count = 0;
    for (int y = centre.y - reach; y <= centre.y + reach; ++y) {
        for (int x = centre.x - reach; x <= centre.x + reach; ++x) {
            storage[count++] = {x, y};
        }
    }
    return {storage.data(), count};
}

ColorRef mean_colour(std::span<const ColorRef> colours)
{
    std::uint32_t red = 0;
    std::uint32_t green = 0;
    std::uint32_t blue = 0;
    std::uint32_t count = 0;
    for (const ColorRef colour : colours) {
        if (colour == kNoColor) {
            continue;
        }
        red += colour & 0xFFu;
        green += colour >> 8 & 0xFFu;
        blue += colour >> 16 & 0xFFu;
        ++count;
    }
    if (count == 0) {
        return kNoColor;
    }
    // Adding half the divisor rounds to the nearest: a sum of 5 over 2 colours gives (10 + 2) / 4
    // = 3.
    const auto mean = [count](std::uint32_t sum) { return (2 * sum + count) / (2 * count); };
    return mean(red) | mean(green) << 8 | mean(blue) << 16;
}

}  // namespace vistrel::core
