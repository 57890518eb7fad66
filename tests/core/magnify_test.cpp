#include "core/magnify.h"

#include "core/colour.h"
#include "core/pixel_grid.h"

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
            source.at(x, y) = kOpaqueBlack | static_cast<std::uint32_t>(y * width + x + 1);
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

TEST(Magnify, EverySourcePixelBecomesAWholeBlockFromTheTopLeft)
{
    struct Case {
        int source_width;
        int source_height;
        int zoom;
        int destination_width;
        int destination_height;
    };
    constexpr Case kCases[] = {
        {82, 65, 2, 163, 129},      // the designed view at zoom 2: a half block at the right and bottom
        {21, 17, 8, 163, 129},      // zoom 8: the last column and row of blocks are 3 and 1 pixels
        {41, 33, 4, 163, 129},      // zoom 4
        {5, 3, 2, 10, 6},           // exact zoom 2
        {4, 4, 3, 12, 12},          // exact zoom 3, no fast path
        {40, 32, 4, 160, 128},      // exact zoom 4
        {240, 135, 8, 1920, 1080},  // exact zoom 8
        {163, 129, 1, 163, 129},    // zoom 1 copies
        {3, 2, 5, 13, 7},           // odd zoom with partial blocks
        {1, 1, 8, 5, 3},            // a view smaller than one block
        {10, 10, 2, 7, 5},          // a source larger than needed
        {2, 2, 4, 20, 12},          // a source too small: black past its last block
    };
    struct Padding {
        int source;
        int destination;
    };
    constexpr Padding kPaddings[] = {{0, 0}, {2, 0}, {0, 3}, {1, 5}};
    for (const auto& c : kCases) {
        for (const auto& padding : kPaddings) {
            for (const Grid grid : {Grid::Hidden, Grid::Shown}) {
                SCOPED_TRACE(::testing::Message()
                             << c.source_width << "x" << c.source_height << " zoom " << c.zoom << " -> "
                             << c.destination_width << "x" << c.destination_height << ", padding "
                             << padding.source << "/" << padding.destination
                             << (grid == Grid::Shown ? ", grid" : ""));
                const Block source = numbered_source(c.source_width, c.source_height, padding.source);
                Block destination =
                    guarded_destination(c.destination_width, c.destination_height, padding.destination);

                magnify(source.as_source(), c.zoom, destination.as_destination(), grid);

                // The grid, from zoom 4 up, is the last column and row of every block that is whole
                // there, in the colour of the pixel under it.
                const bool lines = grid == Grid::Shown && c.zoom >= 4;
                expect_block(destination, [&](int x, int y) {
                    const int sx = x / c.zoom;
                    const int sy = y / c.zoom;
                    const std::uint32_t pixel =
                        sx < source.width && sy < source.height ? source.at(sx, sy) : kOpaqueBlack;
                    const bool on_line = x % c.zoom == c.zoom - 1 || y % c.zoom == c.zoom - 1;
                    return lines && on_line ? grid_colour(pixel) : pixel;
                });
            }
        }
    }
}

// The grid drawn into a picture in place is the grid a magnification draws, and taking it out gives
// the picture back exactly, also where the picture's edge cuts a block.
TEST(PixelGrid, DrawnInPlaceAndTakenOutAgainExactly)
{
    struct Case {
        int source_width;
        int source_height;
        int zoom;
        int width;
        int height;
    };
    constexpr Case kCases[] = {
        {41, 33, 4, 163, 129}, {21, 17, 8, 163, 129},
        {40, 32, 4, 160, 128}, {2, 2, 4, 20, 13},  // black past the source
        {82, 65, 2, 163, 129},                     // no grid below zoom 4
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " zoom " << c.zoom);
        const Block source = numbered_source(c.source_width, c.source_height, 1);
        Block plain = guarded_destination(c.width, c.height, 2);
        magnify(source.as_source(), c.zoom, plain.as_destination());
        Block with_grid = guarded_destination(c.width, c.height, 2);
        magnify(source.as_source(), c.zoom, with_grid.as_destination(), Grid::Shown);

        Block drawn = plain;
        draw_grid(drawn.as_destination(), c.zoom);
        EXPECT_EQ(drawn.pixels, with_grid.pixels);
        remove_grid(drawn.as_destination(), c.zoom);
        EXPECT_EQ(drawn.pixels, plain.pixels);
    }
}

// A grid pixel moves a little toward black over a light pixel and toward white over a dark one,
// every channel alike, so a line shows on any colour and keeps its side of the brightness.
TEST(PixelGrid, LineColourLeansAwayFromThePixelsBrightness)
{
    struct Case {
        std::uint32_t pixel;
        std::uint32_t line;
    };
    constexpr Case kCases[] = {
        {0xFFFFFFFFu, 0xFFCFCFCFu},  // white: light grey
        {0xFF000000u, 0xFF303030u},  // black: dark grey
        {0xFF808080u, 0xFF686868u},  // the middle counts as light
        {0xFF7F7F7Fu, 0xFF979797u},  // just below it as dark
        {0xFFFF0000u, 0xFFFF3030u},  // pure red is dark: lighter, still red
        {0xFF00FF00u, 0xFF00CF00u},  // pure green is light: darker, still green
        {0xFF0000FFu, 0xFF3030FFu},  // pure blue is dark
        {0xFFFFFF00u, 0xFFCFCF00u},  // yellow is light
        {0x00FFFFFFu, 0x00CFCFCFu},  // the alpha byte stays
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(grid_colour(c.pixel), c.line) << std::hex << c.pixel;
    }
}

TEST(Magnify, EmptySourceFillsDestinationOpaqueBlack)
{
    constexpr int kSizes[][2] = {{0, 0}, {0, 5}, {5, 0}};
    for (const auto& size : kSizes) {
        SCOPED_TRACE(::testing::Message() << size[0] << "x" << size[1]);
        Block destination = guarded_destination(6, 4, 2);

        magnify({nullptr, size[0], size[1], size[0]}, 2, destination.as_destination());

        expect_block(destination, [](int, int) { return kOpaqueBlack; });
    }
}

TEST(Magnify, EmptyDestinationIsLeftUntouched)
{
    const Block source = numbered_source(5, 3, 0);
    constexpr int kSizes[][2] = {{0, 0}, {0, 4}, {4, 0}};
    for (const auto& size : kSizes) {
        SCOPED_TRACE(::testing::Message() << size[0] << "x" << size[1]);
        std::vector<std::uint32_t> buffer(16, kGuard);

        magnify(source.as_source(), 2, {buffer.data(), size[0], size[1], 4});

        EXPECT_TRUE(std::ranges::all_of(buffer, [](std::uint32_t pixel) { return pixel == kGuard; }));
    }
    magnify({}, 1, {});
    magnify(source.as_source(), 4, {});
}

}  // namespace
}  // namespace vistrel::core
