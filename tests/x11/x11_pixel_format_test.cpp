/*
 * Checks how X11PixelFormat turns a server's pixels into 0xFFRRGGBB colours and back, given their
 * size, scanline unit, byte order and channel masks. Tables pairing bytes with colours drive the
 * single-pixel tests in both directions. The last test generates a small image from paired
 * functions, one giving the server's pixel and one the colour due, and converts it over itself in
 * one buffer. Each case builds its own converter, so no state passes between cases.
 */
#include "platform/display.h"
#include "platform/x11/x11_pixel_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vistrel::platform {
namespace {

using Order = X11PixelFormat::ByteOrder;
using Masks = X11PixelFormat::Masks;

// Red, green and blue, in that order. The masks apply to the pixel value after the byte order has
// assembled it, so the same masks serve both byte orders below.
constexpr Masks kRgb888{0xFF0000, 0x00FF00, 0x0000FF};
constexpr Masks kBgr888{0x0000FF, 0x00FF00, 0xFF0000};
constexpr Masks kRgb565{0xF800, 0x07E0, 0x001F};
constexpr Masks kBgr565{0x001F, 0x07E0, 0xF800};
constexpr Masks kRgb101010{0x3FF00000, 0x000FFC00, 0x000003FF};
constexpr Masks kRgb332{0xE0, 0x1C, 0x03};

// The bytes are in memory order, lowest address first. They are the input when converting to a
// colour and the output due when storing one; expected is 0xFFRRGGBB either way.
struct PixelCase {
    const char* name;
    int bits_per_pixel;
    Order order;
    Masks masks;
    std::vector<std::uint8_t> bytes;
    std::uint32_t expected;
};

TEST(X11PixelFormat, ConvertsPixelsThroughTheChannelMasks)
{
    // In the first case the bytes make 0x7F123456, the masks leave out 0x7F, and the result's top
    // byte is 0xFF regardless. The 10-bit case makes 0x3FF80001: red 0x3FF, green 0x200 and blue 1
    // lose two bits each and become 0xFF, 0x80 and 0.
    const PixelCase cases[] = {
        {"xrgb, pad byte ignored", 32, Order::lsb_first, kRgb888, {0x56, 0x34, 0x12, 0x7F}, 0xFF123456},
        {"xrgb, most significant byte first",
         32,
         Order::msb_first,
         kRgb888,
         {0x00, 0x12, 0x34, 0x56},
         0xFF123456},
        {"xbgr", 32, Order::lsb_first, kBgr888, {0x12, 0x34, 0x56, 0x00}, 0xFF123456},
        {"packed 24-bit rgb", 24, Order::lsb_first, kRgb888, {0x56, 0x34, 0x12}, 0xFF123456},
        {"packed 24-bit, most significant first",
         24,
         Order::msb_first,
         kRgb888,
         {0x12, 0x34, 0x56},
         0xFF123456},
        {"565 full red", 16, Order::lsb_first, kRgb565, {0x00, 0xF8}, 0xFFFF0000},
        {"565 full green", 16, Order::lsb_first, kRgb565, {0xE0, 0x07}, 0xFF00FF00},
        {"565 full blue", 16, Order::lsb_first, kRgb565, {0x1F, 0x00}, 0xFF0000FF},
        // red 10000b → 10000100b, green 100000b → 10000010b, blue 00001b → 00001000b
        {"565 top bits repeated into the low bits", 16, Order::lsb_first, kRgb565, {0x01, 0x84}, 0xFF848208},
        {"565, most significant byte first", 16, Order::msb_first, kRgb565, {0x84, 0x01}, 0xFF848208},
        {"bgr565 full red", 16, Order::lsb_first, kBgr565, {0x1F, 0x00}, 0xFFFF0000},
        {"10 bits per channel keep the top 8",
         32,
         Order::lsb_first,
         kRgb101010,
         {0x01, 0x00, 0xF8, 0x3F},
         0xFFFF8000},
        // red 101b → 10110110b, green 010b → 01001001b, blue 01b → 01010101b
        {"332", 8, Order::lsb_first, kRgb332, {0xA9}, 0xFFB64955},
    };
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(c.name);
        const X11PixelFormat format(c.bits_per_pixel, 32, c.order, c.masks);
        EXPECT_EQ(format.to_rgb(c.bytes.data()), c.expected);
    }
}

// The colours are ones each format holds, so the pixel also reads back as the same colour.
TEST(X11PixelFormat, StoresColoursThroughTheChannelMasks)
{
    const PixelCase cases[] = {
        {"xrgb, pad byte clear", 32, Order::lsb_first, kRgb888, {0x56, 0x34, 0x12, 0x00}, 0xFF123456},
        {"xrgb, most significant byte first",
         32,
         Order::msb_first,
         kRgb888,
         {0x00, 0x12, 0x34, 0x56},
         0xFF123456},
        {"xbgr", 32, Order::lsb_first, kBgr888, {0x12, 0x34, 0x56, 0x00}, 0xFF123456},
        {"packed 24-bit rgb", 24, Order::lsb_first, kRgb888, {0x56, 0x34, 0x12}, 0xFF123456},
        {"565 keeps the top bits", 16, Order::lsb_first, kRgb565, {0x01, 0x84}, 0xFF848208},
        {"565, most significant byte first", 16, Order::msb_first, kRgb565, {0x84, 0x01}, 0xFF848208},
        // 240, 180, 172 → 960, 720, 688: 0x3C0 << 20 | 0x2D0 << 10 | 0x2B0
        {"10 bits per channel, the 8 on top and the low bits zero",
         32,
         Order::lsb_first,
         kRgb101010,
         {0xB0, 0x42, 0x0B, 0x3C},
         0xFFF0B4AC},
        {"332", 8, Order::lsb_first, kRgb332, {0xA9}, 0xFFB64955},
    };
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(c.name);
        const X11PixelFormat format(c.bits_per_pixel, 32, c.order, c.masks);
        // None of the expected bytes is 0xEE, so a byte that store_rgb leaves unwritten, the pad
        // byte included, fails the comparison.
        std::vector<std::uint8_t> stored(c.bytes.size(), 0xEE);
        format.store_rgb(c.expected, stored.data());
        EXPECT_EQ(stored, c.bytes);
        EXPECT_EQ(format.to_rgb(stored.data()), c.expected);
    }
}

TEST(X11PixelFormat, PadsRowsToTheScanlineUnit)
{
    // Rows round up to whole scanline units: five 24-bit pixels are 120 bits, which become 128, or
    // 16 bytes. Three 16-bit pixels are 48 bits, which need 8 bytes in 32-bit units but exactly 6
    // in 16-bit ones.
    EXPECT_EQ(X11PixelFormat(32, 32, Order::lsb_first, kRgb888).row_bytes(3), 12u);
    EXPECT_EQ(X11PixelFormat(24, 32, Order::lsb_first, kRgb888).row_bytes(1), 4u);
    EXPECT_EQ(X11PixelFormat(24, 32, Order::lsb_first, kRgb888).row_bytes(5), 16u);
    EXPECT_EQ(X11PixelFormat(16, 32, Order::lsb_first, kRgb565).row_bytes(3), 8u);
    EXPECT_EQ(X11PixelFormat(16, 16, Order::lsb_first, kRgb565).row_bytes(3), 6u);
    EXPECT_EQ(X11PixelFormat(8, 32, Order::lsb_first, kRgb332).row_bytes(5), 8u);
}

TEST(X11PixelFormat, RejectsFormatsItCannotConvert)
{
    EXPECT_THROW(X11PixelFormat(4, 32, Order::lsb_first, kRgb332), DisplayError);
    EXPECT_THROW(X11PixelFormat(32, 64, Order::lsb_first, kRgb888), DisplayError);
}

// A 3 × 2 image packed at the start of a buffer is converted into place further on in that same
// buffer, as a capture does with a rectangle that lies partly off the screen.
struct Format {
    const char* name;
    int bits_per_pixel;
    Masks masks;
    std::uint32_t (*pixel)(int x, int y);  // in the server format
    std::uint32_t (*rgb)(int x, int y);    // what it must become
};

// Where the 3 × 2 image goes, in 32-bit pixels. left + 3 must not exceed buffer_width, and top + 2
// must not exceed the three rows the test allocates.
struct Placement {
    const char* name;
    int buffer_width;
    int left;
    int top;
};

std::uint32_t xrgb(int x, int y)
{
    // Blue counts the pixels from 0 to 5, so no two are alike and a misplaced or overwritten one
    // shows. Pixel (2, 1) is 0x304005.
    return static_cast<std::uint32_t>(0x10 * (x + 1) << 16 | 0x20 * (y + 1) << 8 | (x + 3 * y));
}

std::uint32_t xbgr(int x, int y)
{
    const std::uint32_t v = xrgb(x, y);
    // Swaps red and blue, so 0x304005 becomes 0x054030, and reading that with kBgr888 gives the
    // xrgb colour again.
    return (v >> 16 & 0xFF) | (v & 0xFF00) | (v & 0xFF) << 16;
}

std::uint32_t opaque_xrgb(int x, int y)
{
    return 0xFF000000u | xrgb(x, y);
}

// Full-intensity channels, one per pixel, so the 565 expansion is exact.
std::uint32_t primary_565(int x, int y)
{
    const std::uint32_t primaries[] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0xF81F};
    return primaries[y * 3 + x];
}

std::uint32_t primary_rgb(int x, int y)
{
    const std::uint32_t primaries[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF,
                                       0xFFFFFFFF, 0xFF000000, 0xFFFF00FF};
    return primaries[y * 3 + x];
}

// Ten bits a channel whose two low bits are set, which the 8-bit result drops: the view's pixels
// come out as the readout's single-pixel conversion gives them.
std::uint32_t xrgb_30(int x, int y)
{
    const std::uint32_t v = xrgb(x, y);
    // Each 8-bit value goes in the top of its ten bits, with 3, 2 and 1 below it: red 0x30 becomes
    // 0xC3, and dropping two bits gives 0x30 again.
    return (v >> 16 & 0xFF) << 22 | (v >> 8 & 0xFF) << 12 | (v & 0xFF) << 2 | 0x3u << 20 | 0x2u << 10 | 0x1u;
}

TEST(X11PixelFormat, MovesAnImageIntoPlaceWithinTheSameBuffer)
{
    const Format formats[] = {
        {"xrgb", 32, kRgb888, xrgb, opaque_xrgb},
        {"xbgr", 32, kBgr888, xbgr, opaque_xrgb},
        {"packed 24-bit", 24, kRgb888, xrgb, opaque_xrgb},
        {"565", 16, kRgb565, primary_565, primary_rgb},
        {"10 bits a channel", 32, kRgb101010, xrgb_30, opaque_xrgb},
    };
    // Each placement overlaps the fetched rows differently: a row lands on the next source row, a
    // pixel on the next source pixel, or both shift.
    const Placement placements[] = {
        {"one row down", 3, 0, 1},
        {"one pixel right", 4, 1, 0},
        {"down and right", 5, 1, 1},
    };
    // Every expected colour has 0xFF on top, so a pixel still holding this filler fails.
    constexpr std::uint32_t kUntouched = 0xDEADBEEF;
    for (const Format& format : formats) {
        for (const Placement& place : placements) {
            SCOPED_TRACE(testing::Message() << format.name << ", " << place.name);
            const X11PixelFormat converter(format.bits_per_pixel, 32, Order::lsb_first, format.masks);
            std::vector<std::uint32_t> buffer(static_cast<std::size_t>(place.buffer_width * 3), kUntouched);
            auto* bytes = reinterpret_cast<std::uint8_t*>(buffer.data());
            // Source rows keep their own padding: three 24-bit pixels take 9 bytes of a 12-byte
            // row.
            const std::size_t row_bytes = converter.row_bytes(3);
            const int pixel_bytes = format.bits_per_pixel / 8;
            for (int y = 0; y < 2; ++y) {
                for (int x = 0; x < 3; ++x) {
                    const std::uint32_t value = format.pixel(x, y);
                    std::uint8_t* at = bytes + y * row_bytes + static_cast<std::size_t>(x * pixel_bytes);
                    for (int byte = 0; byte < pixel_bytes; ++byte) {
                        // Writes the low byte first whatever the host's order, to match lsb_first;
                        // with 24 bits the clear top byte is left out.
                        at[byte] = static_cast<std::uint8_t>(value >> (8 * byte));
                    }
                }
            }
            // The source stride is in bytes, the destination stride in pixels. One row down at 32
            // bits, the first output row starts at byte 12, where the second source row lies, so
            // that row must be read before it is overwritten.
            converter.convert_image(bytes, row_bytes,
                                    buffer.data() + place.top * place.buffer_width + place.left,
                                    place.buffer_width, 3, 2);
            for (int y = 0; y < 2; ++y) {
                for (int x = 0; x < 3; ++x) {
                    EXPECT_EQ(buffer[static_cast<std::size_t>((place.top + y) * place.buffer_width +
                                                              place.left + x)],
                              format.rgb(x, y))
                        << "at " << x << ", " << y;
                }
            }
        }
    }
}

}  // namespace
}  // namespace vistrel::platform
