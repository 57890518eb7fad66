/*
 * Checks FakeDisplay, the display that tests paint pixel by pixel, in two ways. FakeDisplayTest
 * uses a desktop of six known pixels, so that expected captures, colour reads and counters can be
 * written out by hand. FakeDisplayContractTest paints a larger desktop from a colour function and
 * hands it to the shared contract checks together with a description of the same desktop. Both
 * desktops start at negative coordinates, which exposes code that takes (0, 0) for the top-left
 * corner.
 */
#include "platform/fake/fake_display.h"
#include "tests/contract/display_contract.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vistrel::platform {
namespace {

constexpr std::uint32_t K = core::kOpaqueBlack;  // black, off the desktop
// In each of the six colours red and blue differ, so swapping the two channels would show.
constexpr std::uint32_t A = 0xFF110001u;
constexpr std::uint32_t B = 0xFF220002u;
constexpr std::uint32_t C = 0xFF330003u;
constexpr std::uint32_t D = 0xFF000411u;
constexpr std::uint32_t E = 0xFF000522u;
constexpr std::uint32_t F = 0xFF000633u;

// A 3 × 2 desktop whose top-left pixel is at (-1, -1):
//   x:  -1  0  1
//   y=-1 A  B  C
//   y= 0 D  E  F
class FakeDisplayTest : public ::testing::Test {
protected:
    FakeDisplayTest()
    {
        m_display.set_pixel({-1, -1}, A);
        m_display.set_pixel({0, -1}, B);
        m_display.set_pixel({1, -1}, C);
        m_display.set_pixel({-1, 0}, D);
        m_display.set_pixel({0, 0}, E);
        m_display.set_pixel({1, 0}, F);
    }

    // Width, height and top-left corner: x runs from -1 to 1 and y from -1 to 0.
    FakeDisplay m_display{3, 2, {-1, -1}};
};

std::vector<std::uint32_t> pixels_of(const CaptureBitmap& bitmap)
{
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < bitmap.height(); ++y) {
        for (int x = 0; x < bitmap.width(); ++x) {
            // The stride counts pixels, not bytes, and may exceed the width; stepping by it leaves
            // any padding out of the result.
            pixels.push_back(bitmap.pixels()[y * bitmap.stride() + x]);
        }
    }
    return pixels;
}

TEST_F(FakeDisplayTest, CapturesTheDesktopExactlyAndBlackOffIt)
{
    struct Case {
        const char* name;
        int width;
        int height;
        core::Point origin;
        std::vector<std::uint32_t> expected;
    };
    // Expected pixels are listed row by row. For the 3 × 3 capture at (-2, -2), the row y = -2 and
    // the column x = -2 lie off the desktop, which gives K K K, then K A B, then K D E.
    const Case cases[] = {
        {"inside", 2, 2, {0, -1}, {B, C, E, F}},
        {"partly off the top-left", 3, 3, {-2, -2}, {K, K, K, K, A, B, K, D, E}},
        {"partly off the bottom-right", 2, 2, {1, 0}, {F, K, K, K}},
        {"larger than the desktop", 5, 4, {-2, -2}, {K, K, K, K, K, K, A, B, C, K,
                                                     K, D, E, F, K, K, K, K, K, K}},
        {"wholly off the right", 2, 1, {2, -1}, {K, K}},
        {"wholly off the bottom", 1, 1, {-1, 1}, {K}},
        {"wholly off the top-left", 2, 2, {-3, -3}, {K, K, K, K}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bitmap = m_display.create_capture_bitmap(c.width, c.height);
        m_display.capture(*bitmap, c.origin);
        EXPECT_EQ(pixels_of(*bitmap), c.expected);
    }
}

TEST_F(FakeDisplayTest, ReadsColourReferencesOnTheDesktopAndNoColorOffIt)
{
    // Three different channel bytes show the order of a colour reference, which has red lowest:
    // 0xFF123456 reads as 0x00563412, without the alpha byte.
    m_display.set_pixel({0, 0}, 0xFF123456u);
    // Three points on the desktop, then one just past each edge: right, left, bottom and top.
    const std::vector<core::Point> points{{0, 0}, {-1, -1}, {1, 0}, {2, 0}, {-2, 0}, {0, 1}, {0, -2}};
    std::vector<core::ColorRef> colours(points.size());
    m_display.get_pixels(points, colours);
    EXPECT_EQ(colours, (std::vector<core::ColorRef>{0x00563412u, 0x00010011u, 0x00330600u, core::kNoColor,
                                                    core::kNoColor, core::kNoColor, core::kNoColor}));
    // Points off the desktop count as reads too: 3 on it and 4 off it.
    EXPECT_EQ(m_display.pixel_reads(), 7);
}

TEST_F(FakeDisplayTest, CountsWhatATickDid)
{
    const auto bitmap = m_display.create_capture_bitmap(2, 2);
    m_display.capture(*bitmap, {0, 0});
    // Wholly off the desktop, yet still counted as a capture.
    m_display.capture(*bitmap, {5, 5});
    (void)m_display.get_pixel({0, 0});
    EXPECT_EQ(m_display.bitmaps_created(), 1);
    EXPECT_EQ(m_display.captures(), 2);
    EXPECT_EQ(m_display.pixel_reads(), 1);
}

TEST_F(FakeDisplayTest, FillPaintsTheWholeDesktop)
{
    m_display.fill(0xFFABCDEFu);
    // Four pixels from x = -1 reach x = 2, one past the right edge: the fill must not change the
    // black shown there.
    const auto bitmap = m_display.create_capture_bitmap(4, 1);
    m_display.capture(*bitmap, {-1, 0});
    EXPECT_EQ(pixels_of(*bitmap), (std::vector<std::uint32_t>{0xFFABCDEFu, 0xFFABCDEFu, 0xFFABCDEFu, K}));
}

TEST_F(FakeDisplayTest, EmptyBitmapCapturesNothing)
{
    // With no width there is no pixel to write, but the bitmap still keeps the height it was asked
    // for.
    const auto bitmap = m_display.create_capture_bitmap(0, 3);
    m_display.capture(*bitmap, {0, 0});
    EXPECT_EQ(bitmap->width(), 0);
    EXPECT_EQ(bitmap->height(), 3);
}

TEST_F(FakeDisplayTest, RejectsBitmapsOfAnotherDisplay)
{
    FakeDisplay other(1, 1);
    const auto foreign = other.create_capture_bitmap(1, 1);
    // Being large enough does not help: a bitmap is accepted only by the display that created it.
    EXPECT_THROW(m_display.capture(*foreign, {0, 0}), std::invalid_argument);
}

TEST_F(FakeDisplayTest, MovesThePointerWithinTheDesktop)
{
    struct Case {
        core::Point to;
        core::Point expected;
    };
    // Each axis is clamped by itself: (-5, 3) stops at (-1, 0), and (9, -9) at (1, -1).
    constexpr Case kCases[] = {{{0, 0}, {0, 0}}, {{1, -1}, {1, -1}}, {{-5, 3}, {-1, 0}}, {{9, -9}, {1, -1}}};
    for (const auto& move : kCases) {
        m_display.set_cursor_pos(move.to);
        EXPECT_EQ(m_display.cursor_pos(), move.expected) << "to " << move.to.x << ", " << move.to.y;
    }
}

// The cases every display meets, on a desktop that reaches into negative coordinates as one with a
// monitor left of and above the primary does.
class FakeDisplayContractTest : public ::testing::Test {
protected:
    FakeDisplayContractTest()
    {
        for (int y = 0; y < kArea.size.height; ++y) {
            for (int x = 0; x < kArea.size.width; ++x) {
                const core::Point at{kArea.origin.x + x, kArea.origin.y + y};
                // Painted with the function that m_desktop carries. If the two differed, the
                // contract checks would expect colours that the display never had.
                m_display.set_pixel(at, test::distinct_colour(at));
            }
        }
    }

    // Covers x from -40 to 119 and y from -30 to 89, so (0, 0) lies well inside.
    static constexpr core::Rect kArea{{-40, -30}, {160, 120}};
    FakeDisplay m_display{kArea.size.width, kArea.size.height, kArea.origin};
    const test::Desktop m_desktop{kArea, test::distinct_colour};
};

TEST_F(FakeDisplayContractTest, CapturesExactlyWhatTheDesktopShowsAndBlackOffIt)
{
    // These checks run one after another on the same display, so each has to cope with what the
    // earlier ones did to it.
    test::expect_captures_like_the_desktop(m_display, m_desktop);
    test::expect_bitmap_reuse_without_leftovers(m_display, m_desktop);
    test::expect_empty_bitmaps_capture_nothing(m_display, m_desktop);
    test::expect_rejects_bitmaps_of_another_display(m_display);
}

TEST_F(FakeDisplayContractTest, ReadsPixelsOnTheDesktopAndNoColorOffIt)
{
    test::expect_pixel_reads(m_display, m_desktop);
}

TEST_F(FakeDisplayContractTest, MovesThePointerWithinTheDesktop)
{
    test::expect_pointer_moves_within_the_desktop(m_display, m_desktop);
}

}  // namespace
}  // namespace vistrel::platform
