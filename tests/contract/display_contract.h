#pragma once

// What every display promises, as one table of cases that each backend's tests run against a
// desktop whose pixels they know: the X11 backend under Xvfb, the Windows backend under Wine and the
// test double.

#include "core/colour.h"
#include "core/geometry.h"
#include "platform/display.h"
#include "platform/fake/fake_display.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace vistrel::test {

// The desktop a display shows: its rectangle in screen coordinates and the 0xFFRRGGBB pixel at each
// of its points.
struct Desktop {
    core::Rect area;
    std::function<std::uint32_t(core::Point)> shows;

    [[nodiscard]] bool contains(core::Point at) const
    {
        return at.x >= area.origin.x && at.y >= area.origin.y && at.x - area.origin.x < area.size.width &&
               at.y - area.origin.y < area.size.height;
    }
    // What a capture holds at a screen point: opaque black off the desktop.
    [[nodiscard]] std::uint32_t captured(core::Point at) const
    {
        return contains(at) ? shows(at) : core::kOpaqueBlack;
    }
    // What a pixel read gives at a screen point: no colour off the desktop.
    [[nodiscard]] core::ColorRef read(core::Point at) const
    {
        return contains(at) ? core::to_colorref(shows(at)) : core::kNoColor;
    }
};

// An opaque colour for every point that differs from that of every other point within 4096 pixels,
// so that a row or column taken from the wrong place cannot match.
[[nodiscard]] inline std::uint32_t distinct_colour(core::Point at)
{
    const auto x = static_cast<std::uint32_t>(at.x);
    const auto y = static_cast<std::uint32_t>(at.y);
    return core::kOpaqueBlack | (x & 0xFFu) << 16 | (y & 0xFFu) << 8 | (x >> 8 & 0xFu) << 4 | (y >> 8 & 0xFu);
}

struct CaptureCase {
    std::string name;
    core::Size size;
    core::Point origin;
};

// Rectangles inside, across every edge and corner, around and far off the desktop.
[[nodiscard]] inline std::vector<CaptureCase> capture_cases(const core::Rect& desktop)
{
    const int l = desktop.origin.x;
    const int t = desktop.origin.y;
    const int w = desktop.size.width;
    const int h = desktop.size.height;
    const int r = l + w;
    const int b = t + h;
    return {
        {"inside, odd size", {37, 23}, {l + 11, t + 7}},
        {"the whole desktop", {w, h}, {l, t}},
        {"one pixel in the far corner", {1, 1}, {r - 1, b - 1}},
        {"touching the far edges", {40, 30}, {r - 40, b - 30}},
        {"partly off the left", {30, 20}, {l - 10, t + 50}},
        {"partly off the top", {30, 20}, {l + 50, t - 7}},
        {"partly off the top-left", {40, 30}, {l - 13, t - 9}},
        {"partly off the right", {30, 20}, {r - 17, t + 40}},
        {"partly off the bottom", {30, 20}, {l + 40, b - 5}},
        {"partly off the bottom-right", {40, 30}, {r - 17, b - 11}},
        {"larger than the desktop on all sides", {w + 20, h + 10}, {l - 7, t - 3}},
        {"wholly off the left", {30, 20}, {l - 30, t + 10}},
        {"wholly off the right", {30, 20}, {r, t + 10}},
        {"wholly off the top", {30, 20}, {l + 10, t - 20}},
        {"wholly off the bottom", {30, 20}, {l + 10, b}},
        {"far away", {30, 20}, {-100000, 100000}},
    };
}

[[nodiscard]] inline ::testing::AssertionResult shows_desktop(const platform::CaptureBitmap& bitmap,
                                                              core::Point origin, const Desktop& desktop)
{
    for (int y = 0; y < bitmap.height(); ++y) {
        for (int x = 0; x < bitmap.width(); ++x) {
            const std::uint32_t actual = bitmap.pixels()[y * bitmap.stride() + x];
            const std::uint32_t expected = desktop.captured({origin.x + x, origin.y + y});
            if (actual != expected) {
                std::ostringstream text;
                text << "bitmap pixel (" << x << ", " << y << ") is 0x" << std::hex << actual
                     << ", expected 0x" << expected;
                return ::testing::AssertionFailure() << text.str();
            }
        }
    }
    return ::testing::AssertionSuccess();
}

inline void expect_captures_like_the_desktop(platform::Display& display, const Desktop& desktop)
{
    for (const CaptureCase& c : capture_cases(desktop.area)) {
        SCOPED_TRACE(c.name);
        const auto bitmap = display.create_capture_bitmap(c.size.width, c.size.height);
        ASSERT_EQ(bitmap->width(), c.size.width);
        ASSERT_EQ(bitmap->height(), c.size.height);
        display.capture(*bitmap, c.origin);
        EXPECT_TRUE(shows_desktop(*bitmap, c.origin, desktop));
    }
}

// One bitmap serves capture after capture in place, and nothing of an earlier capture survives.
inline void expect_bitmap_reuse_without_leftovers(platform::Display& display, const Desktop& desktop)
{
    const int l = desktop.area.origin.x;
    const int t = desktop.area.origin.y;
    const int r = l + desktop.area.size.width;
    const int b = t + desktop.area.size.height;
    const auto bitmap = display.create_capture_bitmap(50, 40);
    const std::uint32_t* const pixels = bitmap->pixels();
    const core::Point origins[] = {{l + 20, t + 30},   {l - 25, t - 15}, {r + 5, t},
                                   {l + 100, t + 100}, {r - 10, b - 30}, {l + 3, t + 4}};
    for (const core::Point origin : origins) {
        SCOPED_TRACE(::testing::Message() << "origin " << origin.x << ", " << origin.y);
        display.capture(*bitmap, origin);
        EXPECT_TRUE(shows_desktop(*bitmap, origin, desktop));
        EXPECT_EQ(bitmap->pixels(), pixels);
    }
}

inline void expect_empty_bitmaps_capture_nothing(platform::Display& display, const Desktop& desktop)
{
    const core::Size sizes[] = {{0, 0}, {0, 5}, {5, 0}};
    for (const core::Size size : sizes) {
        const auto bitmap = display.create_capture_bitmap(size.width, size.height);
        EXPECT_EQ(bitmap->width(), size.width);
        EXPECT_EQ(bitmap->height(), size.height);
        display.capture(*bitmap, desktop.area.origin);
        display.capture(*bitmap, {desktop.area.origin.x - 3, desktop.area.origin.y - 3});
    }
    EXPECT_THROW((void)display.create_capture_bitmap(-1, 4), std::invalid_argument);
}

inline void expect_rejects_bitmaps_of_another_display(platform::Display& display)
{
    platform::FakeDisplay other(4, 4);
    const auto foreign = other.create_capture_bitmap(2, 2);
    EXPECT_THROW(display.capture(*foreign, {0, 0}), std::invalid_argument);
}

// Corners, points just off every edge, and more points than one batch of requests holds.
inline void expect_pixel_reads(platform::Display& display, const Desktop& desktop)
{
    const int l = desktop.area.origin.x;
    const int t = desktop.area.origin.y;
    const int r = l + desktop.area.size.width;
    const int b = t + desktop.area.size.height;
    std::vector<core::Point> points{{l, t},     {r - 1, t},    {l, b - 1}, {r - 1, b - 1}, {l + 123, t + 45},
                                    {l - 1, t}, {l, t - 1},    {r, t},     {r - 1, b},     {l, b},
                                    {r, b - 1}, {-5000, 5000}, {l - 1, b}};
    for (int i = 0; i < 20; ++i) {
        points.push_back({l + i * 11, t + i * 7});
    }
    std::vector<core::ColorRef> colours(points.size(), 0);
    display.get_pixels(points, colours);
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(colours[i], desktop.read(points[i])) << "at " << points[i].x << ", " << points[i].y;
    }
    const core::Point single{l + 7, t + 9};
    EXPECT_EQ(display.get_pixel(single), desktop.read(single));
    std::vector<core::ColorRef> too_few(1);
    EXPECT_THROW(display.get_pixels(points, too_few), std::invalid_argument);
}

// Reads that travel with a capture give what get_pixels gives: a 7×7 sample square around the
// capture's bottom-right corner (inside, on its edges and beyond), its top-left corner and the
// points just outside it, a point read twice, and points at and off the desktop's corners. The
// capture itself is what capture() makes.
inline void expect_capture_reads_like_pixel_reads(platform::Display& display, const Desktop& desktop)
{
    const int l = desktop.area.origin.x;
    const int t = desktop.area.origin.y;
    const int r = l + desktop.area.size.width;
    const int b = t + desktop.area.size.height;
    for (const CaptureCase& c : capture_cases(desktop.area)) {
        SCOPED_TRACE(c.name);
        const core::Point top_left = c.origin;
        const core::Point bottom_right{c.origin.x + c.size.width - 1, c.origin.y + c.size.height - 1};
        std::vector<core::Point> at;
        for (int dy = -3; dy <= 3; ++dy) {
            for (int dx = -3; dx <= 3; ++dx) {
                at.push_back({bottom_right.x + dx, bottom_right.y + dy});
            }
        }
        const core::Point others[] = {top_left,
                                      {top_left.x - 1, top_left.y},
                                      {top_left.x, top_left.y - 1},
                                      {bottom_right.x, top_left.y},
                                      top_left,
                                      {l, t},
                                      {r - 1, b - 1},
                                      {l - 1, t},
                                      {r, b - 1}};
        at.insert(at.end(), std::begin(others), std::end(others));
        const auto bitmap = display.create_capture_bitmap(c.size.width, c.size.height);
        std::vector<core::ColorRef> with_capture(at.size(), 0);
        display.capture_and_read(*bitmap, c.origin, at, with_capture);
        EXPECT_TRUE(shows_desktop(*bitmap, c.origin, desktop));
        std::vector<core::ColorRef> alone(at.size(), 0);
        display.get_pixels(at, alone);
        for (std::size_t i = 0; i < at.size(); ++i) {
            EXPECT_EQ(with_capture[i], alone[i]) << "at " << at[i].x << ", " << at[i].y;
            EXPECT_EQ(with_capture[i], desktop.read(at[i])) << "at " << at[i].x << ", " << at[i].y;
        }
    }
    const auto bitmap = display.create_capture_bitmap(4, 4);
    std::vector<core::ColorRef> too_few(1);
    EXPECT_THROW(display.capture_and_read(*bitmap, {l, t}, std::vector<core::Point>(2, {l, t}), too_few),
                 std::invalid_argument);
}

// The pointer goes where it is sent; a point off the desktop stops at the desktop's nearest edge.
inline void expect_pointer_moves_within_the_desktop(platform::Display& display, const Desktop& desktop)
{
    const int l = desktop.area.origin.x;
    const int t = desktop.area.origin.y;
    const int r = l + desktop.area.size.width;
    const int b = t + desktop.area.size.height;
    struct Move {
        core::Point to;
        core::Point expected;
    };
    const Move moves[] = {
        {{l + 17, t + 93}, {l + 17, t + 93}}, {{l, t}, {l, t}},
        {{r - 1, b - 1}, {r - 1, b - 1}},     {{l - 5, t + 40}, {l, t + 40}},
        {{r + 30, t - 2}, {r - 1, t}},        {{100000, 100000}, {r - 1, b - 1}},
    };
    for (const Move& move : moves) {
        display.set_cursor_pos(move.to);
        EXPECT_EQ(display.cursor_pos(), move.expected) << "to " << move.to.x << ", " << move.to.y;
    }
}

}  // namespace vistrel::test
