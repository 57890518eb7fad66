#include "core/geometry.h"
#include "core/menu_text.h"
#include "core/rates.h"
#include "core/readout_text.h"
#include "core/refresh_plan.h"
#include "core/screen_area.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

namespace vistrel::core {
namespace {

struct CaptureCase {
    Size view;
    int zoom;
    Point pointer;
    Rect expected;
};

// The designed 163×129 view at every zoom (no multiple of 2, 4 or 8), even sizes, views smaller
// than the zoom, a negative pointer and the zoom of 0 the state holds before the main window exists.
constexpr CaptureCase kCaptureCases[] = {
    {{163, 129}, 1, {500, 300}, {{419, 236}, {163, 129}}},
    {{163, 129}, 2, {500, 300}, {{460, 268}, {82, 65}}},
    {{163, 129}, 4, {500, 300}, {{480, 284}, {41, 33}}},
    {{163, 129}, 8, {500, 300}, {{490, 292}, {21, 17}}},
    {{100, 60}, 1, {10, 10}, {{-40, -20}, {100, 60}}},
    {{100, 60}, 4, {10, 10}, {{-2, 3}, {25, 15}}},
    {{7, 3}, 8, {10, 20}, {{10, 20}, {1, 1}}},
    {{9, 5}, 8, {10, 20}, {{10, 20}, {2, 1}}},
    {{16, 7}, 8, {10, 20}, {{9, 20}, {2, 1}}},
    {{163, 129}, 2, {-5, 12}, {{-45, -20}, {82, 65}}},
    {{0, 0}, 1, {3, 4}, {{3, 4}, {0, 0}}},
    {{163, 129}, 0, {3, 4}, {{3, 4}, {0, 0}}},
};

TEST(CaptureGeometry, CaptureRectangleCoversTheViewAroundThePointer)
{
    for (const auto& c : kCaptureCases) {
        SCOPED_TRACE(::testing::Message() << c.view.width << "x" << c.view.height << " zoom " << c.zoom
                                          << " at " << c.pointer.x << "," << c.pointer.y);
        EXPECT_EQ(capture_size(c.view, c.zoom), c.expected.size);
        EXPECT_EQ(capture_origin(c.pointer, c.view, c.zoom), c.expected.origin);
        EXPECT_EQ(capture_rect(c.pointer, c.view, c.zoom), c.expected);
    }
}

// For every view size, odd and even, and every zoom: whole blocks cover the view with less than
// one block to spare, the block under the view's centre pixel shows the pointer's pixel, and a
// view that is a multiple of the zoom captures view div zoom pixels centred as before.
TEST(CaptureGeometry, EveryViewShowsWholeBlocksWithThePointerUnderTheCentre)
{
    const Point pointer{37, -11};
    for (int zoom = 1; zoom <= 8; ++zoom) {
        for (int length = 1; length <= 70; ++length) {
            SCOPED_TRACE(::testing::Message() << "length " << length << " zoom " << zoom);
            const Size view{length, 71 - length};
            const Rect capture = capture_rect(pointer, view, zoom);
            ASSERT_GE(capture.size.width * zoom, view.width);
            ASSERT_LT((capture.size.width - 1) * zoom, view.width);
            ASSERT_GE(capture.size.height * zoom, view.height);
            ASSERT_LT((capture.size.height - 1) * zoom, view.height);
            ASSERT_EQ(capture.origin.x + view.width / 2 / zoom, pointer.x);
            ASSERT_EQ(capture.origin.y + view.height / 2 / zoom, pointer.y);
            if (view.width % zoom == 0) {
                ASSERT_EQ(capture.size.width, view.width / zoom);
                ASSERT_EQ(capture.origin.x, pointer.x - view.width / zoom / 2);
            }
        }
    }
}

TEST(CaptureGeometry, CrosshairArmsCrossAtViewCentre)
{
    // The view in device pixels, the arms' places in logical pixels.
    struct Case {
        Size view;
        double ratio;
        CrosshairPlacement expected;
    };
    constexpr Case kCases[] = {
        {{163, 129}, 1.0, {{80, 54}, {71, 63}}},
        {{200, 100}, 1.0, {{99, 40}, {90, 49}}},
        {{1, 1}, 1.0, {{-1, -10}, {-10, -1}}},
        {{0, 0}, 1.0, {{-1, -10}, {-10, -1}}},
        // Centre device pixel (206,156) lies in logical pixel (103,78).
        {{412, 312}, 2.0, {{102, 68}, {93, 77}}},
        // Centre (207,157) lies in the second device pixel of logical pixel (103,78).
        {{414, 314}, 2.0, {{102, 68}, {93, 77}}},
        // Device pixels 154 and 155 start in logical pixels 102 (at 153) and 103 (at 154.5).
        {{309, 311}, 1.5, {{101, 93}, {92, 102}}},
        {{311, 308}, 1.5, {{102, 92}, {93, 101}}},
        {{330, 260}, 1.25, {{131, 94}, {122, 103}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.view.width << "x" << c.view.height << " at " << c.ratio);
        EXPECT_EQ(crosshair_placement(c.view, c.ratio), c.expected);
    }
}

// The area a capture and its pixel reads look at together: an empty part adds nothing.
TEST(ScreenArea, BoundingAreaHoldsBothParts)
{
    using core::ScreenArea;
    struct Case {
        ScreenArea a;
        ScreenArea b;
        ScreenArea expected;
    };
    constexpr Case kCases[] = {
        {{10, 20, 50, 40}, {0, 0, 0, 0}, {10, 20, 50, 40}},
        {{0, 0, 0, 0}, {5, 6, 7, 8}, {5, 6, 7, 8}},
        {{10, 20, 50, 40}, {30, 25, 31, 26}, {10, 20, 50, 40}},
        {{10, 20, 50, 40}, {-5, 60, -4, 61}, {-5, 20, 50, 61}},
        {{INT32_MAX - 1, 0, std::int64_t{INT32_MAX} + 5, 3},
         {0, 0, 1, 1},
         {0, 0, std::int64_t{INT32_MAX} + 5, 3}},
    };
    for (const Case& c : kCases) {
        const ScreenArea got = c.a.bounding(c.b);
        EXPECT_EQ((std::array{got.left, got.top, got.right, got.bottom}),
                  (std::array{c.expected.left, c.expected.top, c.expected.right, c.expected.bottom}))
            << c.a.left << "," << c.a.top << " + " << c.b.left << "," << c.b.top;
    }
}

TEST(ReadoutText, PositionTextIsPlainDecimalWithSign)
{
    struct Case {
        Point pointer;
        std::string_view expected;
    };
    constexpr Case kCases[] = {
        {{120, 45}, "X:120 Y:45"},
        {{-5, 12}, "X:-5 Y:12"},
        {{0, -1}, "X:0 Y:-1"},
        {{7, 1000}, "X:7 Y:1000"},
        {{INT_MIN, INT_MAX}, "X:-2147483648 Y:2147483647"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(position_text(c.pointer).view(), c.expected);
    }
}

TEST(ReadoutText, ColourTextTakesRedGreenBlueFromLowBytes)
{
    struct Case {
        ColorRef colour;
        std::string_view expected;
    };
    constexpr Case kCases[] = {
        {0x000080FFu, "R:255 G:128 B:0"}, {0x00123456u, "R:86 G:52 B:18"}, {0x00000000u, "R:0 G:0 B:0"},
        {kNoColor, "R:255 G:255 B:255"},  {0xAB010203u, "R:3 G:2 B:1"},    {0x80000000u, "R:0 G:0 B:0"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.colour);
        EXPECT_EQ(colour_text(c.colour).view(), c.expected);
    }
}

TEST(ReadoutText, ShortTextStopsAtCapacity)
{
    // Filled to one character short of its capacity, the last of them by two long numbers.
    const std::string start(ShortText::kCapacity - 40, '.');
    ShortText text;
    text.append(start);
    text.append_int(INT64_MIN);
    text.append_int(INT64_MAX);
    EXPECT_EQ(text.view(), start + "-92233720368547758089223372036854775807");

    text.append("abc");
    EXPECT_EQ(text.view().size(), ShortText::kCapacity);
    EXPECT_EQ(text.view(), start + "-92233720368547758089223372036854775807a");

    text.append_int(5);
    text.append("more");
    EXPECT_EQ(text.view(), start + "-92233720368547758089223372036854775807a");
}

TEST(RefreshPlan, LockedViewPlansNothing)
{
    for (const bool readout_shown : {true, false}) {
        const RefreshPlan plan = plan_refresh(true, {500, 300}, {163, 129}, 2, readout_shown);
        EXPECT_FALSE(plan.refresh);
        EXPECT_FALSE(plan.read_colour);
        EXPECT_EQ(plan.caption.view(), "");
    }
}

TEST(RefreshPlan, UnlockedViewCapturesAroundPointerAndFillsView)
{
    for (const bool readout_shown : {true, false}) {
        SCOPED_TRACE(readout_shown ? "readout shown" : "readout hidden");
        const RefreshPlan plan = plan_refresh(false, {-5, 12}, {163, 129}, 2, readout_shown);
        EXPECT_TRUE(plan.refresh);
        EXPECT_EQ(plan.capture, (Rect{{-45, -20}, {82, 65}}));
        EXPECT_EQ(plan.caption.view(), "X:-5 Y:12");
        EXPECT_EQ(plan.read_colour, readout_shown);
        if (readout_shown) {
            EXPECT_EQ(plan.colour_at, (Point{-5, 12}));
        }
    }
}

TEST(RefreshRates, EachRateHasItsInterval)
{
    EXPECT_EQ(interval_of(Rate::Slow), 300);
    EXPECT_EQ(interval_of(Rate::Medium), 100);
    EXPECT_EQ(interval_of(Rate::Fast), 55);
}

TEST(RefreshRates, AChangeWaitsOnlyForTheRestOfTheInterval)
{
    struct Case {
        std::int64_t since_last_tick;
        int interval;
        int wait;
    };
    constexpr Case kCases[] = {
        {0, 55, 55},
        {1, 55, 54},
        {54, 55, 1},
        {55, 55, 0},
        {56, 55, 0},
        {100000, 300, 0},
        {120, 300, 180},
        // A clock that went back never makes a change wait longer than one interval.
        {-40, 55, 55},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(wait_before_tick_ms(c.since_last_tick, c.interval), c.wait)
            << c.since_last_tick << " ms after the last tick at " << c.interval;
    }
}

TEST(MenuText, AcceleratorMarkersAreDroppedAndDoubledOnesKeptOnce)
{
    struct Case {
        std::string_view caption;
        std::string_view text;
    };
    constexpr Case kCases[] = {
        {"2", "2"},
        {"&2", "2"},
        {"&&", "&"},
        {"&&2", "&2"},
        {"&Hide Border", "Hide Border"},
        {"Sho&w Border", "Show Border"},
        {"E&xit", "Exit"},
        {"a&&&b", "a&b"},
        {"trailing&", "trailing"},
        {"", ""},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(strip_accelerators(c.caption), c.text) << "caption \"" << c.caption << "\"";
    }
}

}  // namespace
}  // namespace vistrel::core
