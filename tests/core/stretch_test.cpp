#include "core/stretch.h"

#include "core/colour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vistrel::core {
namespace {

// Source padding holds a colour no source pixel has, so reading it shows up as a wrong destination
// pixel. Each destination pixel starts as a guard value of its own position, so any write past a
// row's width, even one that copies another row's padding, changes a guard.
constexpr std::uint32_t kSourcePadding = 0xDEADBEEFu;
constexpr std::uint32_t kGuard = 0x5A000000u;

// A pixel block in a buffer of exactly stride × height pixels, so AddressSanitizer catches any
// access past the last row.
struct Block {
    Block(int w, int h, int padding, std::uint32_t fill)
        : width(w), height(h), stride(w + padding), pixels(static_cast<std::size_t>(stride * h), fill)
    {
    }

    std::uint32_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y * stride + x)]; }
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * stride + x)]; }
    ConstPixels as_source() const { return {pixels.data(), width, height, stride}; }
    Pixels as_destination() { return {pixels.data(), width, height, stride}; }

    int width;
    int height;
    std::ptrdiff_t stride;
    std::vector<std::uint32_t> pixels;
};

// Every source pixel has its own value, so a pixel taken from the wrong place cannot pass.
Block numbered_source(int width, int height, int padding)
{
    Block source(width, height, padding, kSourcePadding);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            source.at(x, y) = kOpaqueBlack | static_cast<std::uint32_t>(y * width + x);
        }
    }
    return source;
}

std::uint32_t guard(int x, int y)
{
    return kGuard | static_cast<std::uint32_t>(y << 12 | x);
}

Block guarded_destination(int width, int height, int padding)
{
    Block destination(width, height, padding, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < destination.stride; ++x) {
            destination.at(x, y) = guard(x, y);
        }
    }
    return destination;
}

// Reports the first pixel, in a row or in its padding, that is not what it should be.
template <typename Expected> void expect_block(const Block& destination, Expected expected)
{
    for (int y = 0; y < destination.height; ++y) {
        for (int x = 0; x < destination.stride; ++x) {
            const std::uint32_t want = x < destination.width ? expected(x, y) : guard(x, y);
            if (destination.at(x, y) != want) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << destination.at(x, y)
                              << ", expected " << want;
                return;
            }
        }
    }
}

// The nearest-neighbour rule the stretch follows, computed the slow, obvious way.
int reference_index(int x, int src, int dst)
{
    return static_cast<int>(static_cast<std::int64_t>(x) * src / dst);
}

// The source columns one stretched row shows, read back from a numbered source.
std::vector<int> stretched_columns(int src, int dst)
{
    const Block source = numbered_source(src, 1, 0);
    Block destination(dst, 1, 0, 0);
    stretch(source.as_source(), destination.as_destination());
    std::vector<int> columns;
    for (int x = 0; x < dst; ++x) {
        columns.push_back(static_cast<int>(destination.at(x, 0) & 0xFFFFFFu));
    }
    return columns;
}

TEST(StretchColumns, IntegerZoomReplicatesEachSourceColumn)
{
    for (const int zoom : {1, 2, 3, 4, 8}) {
        for (const int src : {1, 20, 81}) {
            SCOPED_TRACE(::testing::Message() << src << " columns at zoom " << zoom);
            const std::vector<int> columns = stretched_columns(src, src * zoom);
            for (int x = 0; x < src * zoom; ++x) {
                ASSERT_EQ(columns[static_cast<std::size_t>(x)], x / zoom) << "x = " << x;
            }
        }
    }
}

// Enlarging, every source column is used in order, each repeated floor or ceil of dst / src times;
// shrinking, the columns taken advance by floor or ceil of src / dst and never leave the source.
TEST(StretchColumns, SpreadsSourceEvenlyOverDestination)
{
    struct Case {
        int src;
        int dst;
    };
    constexpr Case kCases[] = {{81, 163}, {64, 129}, {3, 7}, {20, 1919},
                               {1, 50},   {163, 81}, {7, 1}, {1000, 999}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.src << " -> " << c.dst);
        const bool enlarging = c.dst >= c.src;
        const int low = enlarging ? c.dst / c.src : c.src / c.dst;
        const int high = low + 1;
        const std::vector<int> indices = stretched_columns(c.src, c.dst);
        ASSERT_EQ(indices.front(), 0);
        ASSERT_LT(indices.back(), c.src);
        if (enlarging) {
            ASSERT_EQ(indices.back(), c.src - 1);
            for (int i = 0; i < c.src; ++i) {
                const auto run = std::count(indices.begin(), indices.end(), i);
                EXPECT_TRUE(run == low || run == high) << "column " << i << " repeated " << run << " times";
            }
        } else {
            for (std::size_t x = 1; x < indices.size(); ++x) {
                const int step = indices[x] - indices[x - 1];
                EXPECT_TRUE(step == low || step == high) << "step " << step << " at " << x;
            }
        }
    }
}

TEST(Stretch, MatchesNearestNeighbourReference)
{
    struct Case {
        int source_width;
        int source_height;
        int destination_width;
        int destination_height;
    };
    constexpr Case kCases[] = {
        {81, 64, 163, 129},      // zoom 2 over the designed view: non-integer ratios
        {20, 16, 163, 129},      // zoom 8 over the designed view
        {3, 2, 7, 5},            // small, non-integer in both directions
        {5, 3, 10, 6},           // exact zoom 2
        {4, 4, 12, 12},          // exact zoom 3
        {40, 32, 160, 128},      // exact zoom 4
        {240, 135, 1920, 1080},  // exact zoom 8
        {163, 129, 163, 129},    // zoom 1
        {7, 5, 7, 10},           // width unchanged, rows doubled
        {10, 6, 5, 6},           // shrinking width only
        {163, 129, 81, 64},      // shrinking both
        {1, 1, 50, 40},          // a single pixel fills everything
        {1, 7, 9, 3},            // one axis enlarged, the other shrunk
    };
    struct Padding {
        int source;
        int destination;
    };
    constexpr Padding kPaddings[] = {{0, 0}, {2, 0}, {0, 3}, {1, 5}};
    for (const auto& c : kCases) {
        for (const auto& padding : kPaddings) {
            SCOPED_TRACE(::testing::Message()
                         << c.source_width << "x" << c.source_height << " -> " << c.destination_width << "x"
                         << c.destination_height << ", padding " << padding.source << "/"
                         << padding.destination);
            const Block source = numbered_source(c.source_width, c.source_height, padding.source);
            Block destination =
                guarded_destination(c.destination_width, c.destination_height, padding.destination);

            stretch(source.as_source(), destination.as_destination());

            expect_block(destination, [&](int x, int y) {
                return source.at(reference_index(x, source.width, destination.width),
                                 reference_index(y, source.height, destination.height));
            });
        }
    }
}

TEST(Stretch, EmptySourceFillsDestinationOpaqueBlack)
{
    constexpr int kSizes[][2] = {{0, 0}, {0, 5}, {5, 0}};
    for (const auto& size : kSizes) {
        SCOPED_TRACE(::testing::Message() << size[0] << "x" << size[1]);
        Block destination = guarded_destination(6, 4, 2);

        stretch({nullptr, size[0], size[1], size[0]}, destination.as_destination());

        expect_block(destination, [](int, int) { return kOpaqueBlack; });
    }
}

TEST(Stretch, EmptyDestinationIsLeftUntouched)
{
    const Block source = numbered_source(5, 3, 0);
    constexpr int kSizes[][2] = {{0, 0}, {0, 4}, {4, 0}};
    for (const auto& size : kSizes) {
        SCOPED_TRACE(::testing::Message() << size[0] << "x" << size[1]);
        std::vector<std::uint32_t> buffer(16, kGuard);

        stretch(source.as_source(), {buffer.data(), size[0], size[1], 4});

        EXPECT_TRUE(std::ranges::all_of(buffer, [](std::uint32_t pixel) { return pixel == kGuard; }));
    }
    stretch({}, {});
    stretch(source.as_source(), {});
}

}  // namespace
}  // namespace vistrel::core
