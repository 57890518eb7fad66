#include "platform/screencast/stream_desktop.h"
#include "tests/contract/display_contract.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vistrel::platform {
namespace {

// A buffer as a stream delivers it: a picture of the desktop's pixels at `place`, laid out in
// `order`, after `offset` bytes and with rows `padding` bytes longer than the pixels, in memory that
// the test owns.
struct Frame {
    std::vector<std::byte> memory;
    StreamBuffer buffer;
    FrameFormat format;
};

Frame frame_of(const core::Rect& place, FrameByteOrder order = FrameByteOrder::bgrx, std::size_t offset = 0,
               std::size_t padding = 0,
               const std::function<std::uint32_t(core::Point)>& shows = test::distinct_colour)
{
    const std::size_t stride = static_cast<std::size_t>(place.size.width) * 4 + padding;
    Frame frame;
    frame.memory.resize(offset + stride * static_cast<std::size_t>(place.size.height), std::byte{0x5A});
    for (int y = 0; y < place.size.height; ++y) {
        for (int x = 0; x < place.size.width; ++x) {
            const std::uint32_t argb = shows({place.origin.x + x, place.origin.y + y});
            // The fourth byte is padding: whatever it holds, the pixel is opaque.
            const std::uint8_t r = argb >> 16 & 0xFF;
            const std::uint8_t g = argb >> 8 & 0xFF;
            const std::uint8_t b = argb & 0xFF;
            const std::uint8_t bytes[4] = {order == FrameByteOrder::bgrx ? b : r, g,
                                           order == FrameByteOrder::bgrx ? r : b, 0x00};
            std::memcpy(frame.memory.data() + offset + static_cast<std::size_t>(y) * stride +
                            static_cast<std::size_t>(x) * 4,
                        bytes, 4);
        }
    }
    frame.buffer = {.data = frame.memory.data(),
                    .mapped = frame.memory.size(),
                    .offset = offset,
                    .size = stride * static_cast<std::size_t>(place.size.height),
                    .stride = static_cast<std::ptrdiff_t>(stride),
                    .corrupted = false,
                    .crop = std::nullopt,
                    .transform = FrameTransform::none,
                    .cursor = std::nullopt};
    frame.format = {place.size, order};
    return frame;
}

std::vector<std::uint32_t> capture(const StreamDesktop& desktop, core::Rect rect, std::size_t seen_from = 0)
{
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(rect.size.width * rect.size.height), 0);
    desktop.capture(pixels.data(), rect.size.width, rect.size.width, rect.size.height, rect.origin,
                    seen_from);
    return pixels;
}

// The display interface over a stream desktop of one monitor, so that the display contract's
// tables run against the desktop's captures and reads.
class OneMonitorDisplay final : public Display {
public:
    explicit OneMonitorDisplay(const core::Rect& place)
        : m_frame(frame_of(place, FrameByteOrder::rgbx, 24, 12)), m_desktop({place})
    {
        m_desktop.take(0, m_frame.buffer, m_frame.format);
    }

    [[nodiscard]] core::Point cursor_pos() override { return {}; }
    void set_cursor_pos(core::Point) override {}
    [[nodiscard]] int bits_per_pixel() const override { return 32; }
    [[nodiscard]] std::unique_ptr<CaptureBitmap> create_capture_bitmap(int width, int height) override
    {
        if (width < 0 || height < 0) {
            throw std::invalid_argument("negative size");
        }
        return std::make_unique<Bitmap>(this, width, height);
    }
    void capture(CaptureBitmap& target, core::Point origin) override
    {
        auto* bitmap = dynamic_cast<Bitmap*>(&target);
        if (bitmap == nullptr || bitmap->owner != this) {
            throw std::invalid_argument("capture bitmap from another display");
        }
        m_desktop.capture(bitmap->pixels_.data(), bitmap->width_, bitmap->width_, bitmap->height_, origin, 0);
    }
    void get_pixels(std::span<const core::Point> at, std::span<core::ColorRef> out) override
    {
        if (at.size() != out.size()) {
            throw std::invalid_argument("one output per point");
        }
        for (std::size_t i = 0; i < at.size(); ++i) {
            out[i] = m_desktop.read(at[i], 0);
        }
    }

private:
    struct Bitmap final : CaptureBitmap {
        Bitmap(const Display* display, int width, int height)
            : owner(display), width_(width), height_(height),
              pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        {
        }
        [[nodiscard]] int width() const override { return width_; }
        [[nodiscard]] int height() const override { return height_; }
        [[nodiscard]] std::ptrdiff_t stride() const override { return width_; }
        [[nodiscard]] const std::uint32_t* pixels() const override { return pixels_.data(); }
        const Display* owner;
        int width_;
        int height_;
        std::vector<std::uint32_t> pixels_;
    };

    Frame m_frame;
    StreamDesktop m_desktop;
};

class StreamDesktopContract : public ::testing::Test {
protected:
    const core::Rect m_place{{-37, 21}, {320, 240}};
    const test::Desktop m_desktop{m_place, test::distinct_colour};
    OneMonitorDisplay m_display{m_place};
};

TEST_F(StreamDesktopContract, CapturesLikeTheDesktop)
{
    test::expect_captures_like_the_desktop(m_display, m_desktop);
    test::expect_bitmap_reuse_without_leftovers(m_display, m_desktop);
    test::expect_empty_bitmaps_capture_nothing(m_display, m_desktop);
}

TEST_F(StreamDesktopContract, ReadsPixelsLikeTheDesktop)
{
    test::expect_pixel_reads(m_display, m_desktop);
}

// Three monitors as a portal may place them: side by side with a gap, one lower and one left of
// the origin.
//   A: (0, 0) 8 × 6     B: (10, 2) 5 × 4 (a gap of two columns)     C: (-6, -3) 6 × 3
class StreamDesktopMonitors : public ::testing::Test {
protected:
    StreamDesktopMonitors()
    {
        for (std::size_t i = 0; i < 3; ++i) {
            m_desktop.take(i, m_frames[i].buffer, m_frames[i].format);
        }
    }

    [[nodiscard]] static std::uint32_t expected(core::Point at)
    {
        for (const core::Rect& place : kPlaces) {
            if (test::Desktop{place, test::distinct_colour}.contains(at)) {
                return test::distinct_colour(at);
            }
        }
        return core::kOpaqueBlack;
    }

    static constexpr core::Rect kPlaces[] = {{{0, 0}, {8, 6}}, {{10, 2}, {5, 4}}, {{-6, -3}, {6, 3}}};
    Frame m_frames[3] = {frame_of(kPlaces[0]), frame_of(kPlaces[1], FrameByteOrder::rgbx, 8, 4),
                         frame_of(kPlaces[2], FrameByteOrder::bgrx, 0, 16)};
    StreamDesktop m_desktop{{kPlaces[0], kPlaces[1], kPlaces[2]}};
};

TEST_F(StreamDesktopMonitors, PlacesEachMonitorsPictureAndLeavesTheRestBlackSeenFromAnyOfThem)
{
    const core::Rect rects[] = {
        {{-8, -5}, {25, 13}},  // everything, with a margin
        {{6, 1}, {6, 3}},      // across the gap between A and B
        {{-2, -2}, {4, 4}},    // C's corner beside A's, black where neither is
        {{14, 5}, {3, 3}},     // B's far corner and beyond
        {{100, 100}, {2, 2}},  // off every monitor
    };
    // At scale 1 every monitor sees the desktop alike.
    for (std::size_t seen_from = 0; seen_from < 3; ++seen_from) {
        for (const core::Rect& rect : rects) {
            SCOPED_TRACE(::testing::Message()
                         << rect.origin.x << ", " << rect.origin.y << " seen from " << seen_from);
            const auto pixels = capture(m_desktop, rect, seen_from);
            for (int y = 0; y < rect.size.height; ++y) {
                for (int x = 0; x < rect.size.width; ++x) {
                    const core::Point at{rect.origin.x + x, rect.origin.y + y};
                    ASSERT_EQ(pixels[static_cast<std::size_t>(y * rect.size.width + x)], expected(at))
                        << "at " << at.x << ", " << at.y;
                }
            }
        }
    }
}

TEST_F(StreamDesktopMonitors, ReadsColoursOnMonitorsAndNoColourBetweenThem)
{
    const core::Point points[] = {{0, 0}, {7, 5}, {10, 2}, {14, 5}, {-6, -3}, {-1, -1},
                                  {8, 3}, {9, 2}, {-1, 0}, {0, -1}, {15, 2},  {3, 6}};
    for (const core::Point at : points) {
        const std::uint32_t shows = expected(at);
        const bool on_a_monitor = std::ranges::any_of(kPlaces, [at](const core::Rect& place) {
            return test::Desktop{place, {}}.contains(at);
        });
        for (std::size_t seen_from = 0; seen_from < 3; ++seen_from) {
            EXPECT_EQ(m_desktop.read(at, seen_from), on_a_monitor ? core::to_colorref(shows) : core::kNoColor)
                << "at " << at.x << ", " << at.y << " seen from " << seen_from;
        }
    }
}

TEST_F(StreamDesktopMonitors, TheCursorIsPlacedByItsMonitor)
{
    EXPECT_FALSE(m_desktop.pointer());
    const struct {
        std::size_t monitor;
        core::Point cursor;
        core::Point expected;
    } cases[] = {{0, {3, 4}, {3, 4}}, {1, {0, 0}, {10, 2}}, {1, {4, 3}, {14, 5}}, {2, {1, 2}, {-5, -1}}};
    for (const auto& c : cases) {
        StreamBuffer cursor_only{.cursor = c.cursor};
        EXPECT_FALSE(m_desktop.take(c.monitor, cursor_only, m_frames[c.monitor].format));
        EXPECT_EQ(m_desktop.pointer(), (StreamPointer{c.monitor, c.expected, c.expected}));
    }
    // A buffer that does not tell where the pointer is leaves it where it was.
    m_desktop.take(0, m_frames[0].buffer, m_frames[0].format);
    EXPECT_EQ(m_desktop.pointer(), (StreamPointer{2, {-5, -1}, {-5, -1}}));
}

// Near a monitor's edge the pointer's image overlaps the neighbour, whose stream then tells the
// pointer's place too, off its own picture.
TEST_F(StreamDesktopMonitors, ThePointerIsOnTheMonitorUnderItWhenTwoStreamsTellIt)
{
    // On A's right edge, which B's stream tells as 3 columns left of B and 2 rows above it.
    m_desktop.take(0, {.cursor = core::Point{7, 0}}, m_frames[0].format);
    m_desktop.take(1, {.cursor = core::Point{-3, -2}}, m_frames[1].format);
    EXPECT_EQ(m_desktop.pointer(), (StreamPointer{0, {7, 0}, {7, 0}}));
    // Onto B: A's stream tells it off A, after B's, and B keeps it.
    m_desktop.take(1, {.cursor = core::Point{0, 1}}, m_frames[1].format);
    m_desktop.take(0, {.cursor = core::Point{10, 3}}, m_frames[0].format);
    EXPECT_EQ(m_desktop.pointer(), (StreamPointer{1, {10, 3}, {10, 3}}));
    // Off both, in the gap: the last word counts.
    m_desktop.take(1, {.cursor = core::Point{-1, 1}}, m_frames[1].format);
    m_desktop.take(0, {.cursor = core::Point{9, 3}}, m_frames[0].format);
    EXPECT_EQ(m_desktop.pointer(), (StreamPointer{0, {9, 3}, {9, 3}}));
}

TEST_F(StreamDesktopMonitors, BuffersWithoutAWholePictureMoveOnlyThePointer)
{
    const std::uint32_t colour = 0xFF123456;
    Frame newer = frame_of(kPlaces[0], FrameByteOrder::bgrx, 0, 0, [](core::Point) { return 0xFF123456u; });
    const std::size_t whole = newer.buffer.size;
    struct Case {
        std::string name;
        StreamBuffer buffer;
        FrameFormat format;
    };
    StreamBuffer base = newer.buffer;
    base.cursor = core::Point{2, 1};
    const auto with = [&base](auto change) {
        StreamBuffer buffer = base;
        change(buffer);
        return buffer;
    };
    const Case cases[] = {
        {"flagged corrupted", with([](StreamBuffer& b) { b.corrupted = true; }), newer.format},
        {"size 0, as the first buffers come", with([](StreamBuffer& b) { b.size = 0; }), newer.format},
        {"not mapped", with([](StreamBuffer& b) { b.data = nullptr; }), newer.format},
        {"rows shorter than the picture", with([](StreamBuffer& b) { b.stride = 4 * 8 - 4; }), newer.format},
        {"no stride", with([](StreamBuffer& b) { b.stride = 0; }), newer.format},
        {"negative stride", with([](StreamBuffer& b) { b.stride = -32; }), newer.format},
        {"less data than the picture", with([whole](StreamBuffer& b) { b.size = whole - 1; }), newer.format},
        {"picture past the mapped memory", with([](StreamBuffer& b) { b.offset = 4; }), newer.format},
        {"offset past the mapped memory", with([whole](StreamBuffer& b) { b.offset = whole + 4; }),
         newer.format},
        {"no format agreed yet", base, FrameFormat{}},
        {"cropped past the picture's right", with([](StreamBuffer& b) {
             b.crop = core::Rect{{1, 0}, {8, 6}};
         }),
         newer.format},
        {"cropped above the picture", with([](StreamBuffer& b) {
             b.crop = core::Rect{{0, -1}, {2, 2}};
         }),
         newer.format},
        {"cropped to nothing", with([](StreamBuffer& b) {
             b.crop = core::Rect{{0, 0}, {0, 6}};
         }),
         newer.format},
    };
    const auto before = capture(m_desktop, {{0, 0}, {8, 6}});
    const std::uint64_t generation = m_desktop.generation();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_desktop.take(1, {.cursor = core::Point{0, 0}}, m_frames[1].format);
        EXPECT_FALSE(m_desktop.take(0, c.buffer, c.format));
        EXPECT_EQ(m_desktop.pointer(), (StreamPointer{0, {2, 1}, {2, 1}}));
        EXPECT_EQ(capture(m_desktop, {{0, 0}, {8, 6}}), before);
        EXPECT_EQ(m_desktop.generation(), generation);
    }
    // The same buffer whole replaces the picture.
    EXPECT_TRUE(m_desktop.take(0, base, newer.format));
    EXPECT_NE(m_desktop.generation(), generation);
    EXPECT_EQ(m_desktop.read({7, 5}, 0), core::to_colorref(colour));
}

TEST_F(StreamDesktopMonitors, AForgottenPictureShowsBlackAndReadsNoColourUntilTheNext)
{
    const std::uint64_t generation = m_desktop.generation();
    m_desktop.forget_picture(1);
    EXPECT_NE(m_desktop.generation(), generation);
    EXPECT_EQ(m_desktop.read({12, 3}, 1), core::kNoColor);
    const auto pixels = capture(m_desktop, {{10, 2}, {5, 4}});
    EXPECT_TRUE(std::ranges::all_of(pixels, [](std::uint32_t p) { return p == core::kOpaqueBlack; }));
    EXPECT_EQ(m_desktop.read({3, 3}, 1), core::to_colorref(test::distinct_colour({3, 3})));

    m_desktop.take(1, m_frames[1].buffer, m_frames[1].format);
    EXPECT_EQ(m_desktop.read({12, 3}, 1), core::to_colorref(test::distinct_colour({12, 3})));
}

// The colour of device pixel `at` of monitor `monitor`: no two monitors share one.
std::uint32_t device_colour(std::size_t monitor, core::Point at)
{
    return test::distinct_colour({at.x + static_cast<int>(monitor) * 1024, at.y});
}

// Monitors whose pictures have more pixels than their places on the desktop, as a logical layout
// gives them, and a physical one for contrast. Each row: the portal's places, each monitor's buffer
// (and the part of it that shows the monitor), where the pointer is in which buffer, the caption
// point and device point expected for it, and where each monitor's device pixels must show, seen
// from the pointer's monitor; nothing else shows anything.
TEST(StreamDesktopScale, EachMonitorsDevicePixelsAreExactAndNeighboursPlacedByTheLayout)
{
    struct Monitor {
        core::Rect place;
        core::Size buffer;
        std::optional<core::Rect> crop;
    };
    struct Shown {
        std::size_t monitor;
        core::Rect at;
    };
    struct Case {
        std::string name;
        std::vector<Monitor> monitors;
        std::size_t pointer_on;
        core::Point cursor;
        core::Point caption;
        core::Point device;
        std::vector<Shown> shown;
    };
    const Case cases[] = {
        {"scale 1",
         {{{{-5, -5}, {8, 6}}, {8, 6}, {}}},
         0,
         {3, 4},
         {-2, -1},
         {-2, -1},
         {{0, {{-5, -5}, {8, 6}}}}},
        {"scale 1.5, the far corner",
         {{{{0, 0}, {8, 6}}, {12, 9}, {}}},
         0,
         {11, 8},
         {7, 5},
         {11, 8},
         {{0, {{0, 0}, {12, 9}}}}},
        {"scale 1.5, rounded down",
         {{{{0, 0}, {8, 6}}, {12, 9}, {}}},
         0,
         {4, 2},
         {2, 1},
         {4, 2},
         {{0, {{0, 0}, {12, 9}}}}},
        {"1.4 across, 1.5 down, rounded down",
         {{{{0, 0}, {5, 4}}, {7, 6}, {}}},
         0,
         {6, 5},
         {4, 3},
         {6, 5},
         {{0, {{0, 0}, {7, 6}}}}},
        {"scale 2 off the origin",
         {{{{10, 20}, {4, 3}}, {8, 6}, {}}},
         0,
         {7, 5},
         {13, 22},
         {17, 25},
         {{0, {{10, 20}, {8, 6}}}}},
        {"scale 2, cropped",
         {{{{0, 0}, {4, 3}}, {10, 8}, core::Rect{{2, 1}, {8, 6}}}},
         0,
         {9, 6},
         {3, 2},
         {7, 5},
         {{0, {{0, 0}, {8, 6}}}}},
        // A at 1.5 with B to its right, two lower: from A, B starts where A's pixels end, its top
        // row beside A's row of the desktop's row 2.
        {"1.5 beside 1, from the scaled one",
         {{{{0, 0}, {6, 4}}, {9, 6}, {}}, {{{6, 2}, {5, 4}}, {5, 4}, {}}},
         0,
         {8, 5},
         {5, 3},
         {8, 5},
         {{0, {{0, 0}, {9, 6}}}, {1, {{9, 3}, {5, 4}}}}},
        // From B, A has more pixels than its place: its right edge abuts B, and A's row of the
        // desktop's row 2 is beside B's top row.
        {"1.5 beside 1, from the other",
         {{{{0, 0}, {6, 4}}, {9, 6}, {}}, {{{6, 2}, {5, 4}}, {5, 4}, {}}},
         1,
         {0, 0},
         {6, 2},
         {6, 2},
         {{1, {{6, 2}, {5, 4}}}, {0, {{-3, -1}, {9, 6}}}}},
        {"1 above-left of 2",
         {{{{0, 0}, {4, 4}}, {4, 4}, {}}, {{{4, 2}, {3, 2}}, {6, 4}, {}}},
         1,
         {5, 3},
         {6, 3},
         {9, 5},
         {{1, {{4, 2}, {6, 4}}}, {0, {{0, 0}, {4, 4}}}}},
        // B touches A's bottom-left corner: B's right edge and its top meet A's left edge and its
        // bottom.
        {"2 below-left of 1.5, from the scaled one",
         {{{{4, 0}, {4, 4}}, {6, 6}, {}}, {{{2, 4}, {2, 2}}, {4, 4}, {}}},
         0,
         {0, 0},
         {4, 0},
         {4, 0},
         {{0, {{4, 0}, {6, 6}}}, {1, {{0, 6}, {4, 4}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<core::Rect> places;
        std::vector<Frame> frames;
        for (std::size_t i = 0; i < c.monitors.size(); ++i) {
            const Monitor& m = c.monitors[i];
            places.push_back(m.place);
            const core::Point part = m.crop ? m.crop->origin : core::Point{};
            frames.push_back(frame_of({{-part.x, -part.y}, m.buffer}, FrameByteOrder::bgrx, 0, 0,
                                      [i](core::Point at) { return device_colour(i, at); }));
            frames.back().buffer.crop = m.crop;
        }
        StreamDesktop desktop(places);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            ASSERT_TRUE(desktop.take(i, frames[i].buffer, frames[i].format));
        }
        desktop.take(c.pointer_on, {.crop = c.monitors[c.pointer_on].crop, .cursor = c.cursor},
                     frames[c.pointer_on].format);
        EXPECT_EQ(desktop.pointer(), (StreamPointer{c.pointer_on, c.device, c.caption}));

        const auto shows = [&c](core::Point at) -> std::optional<std::uint32_t> {
            for (const Shown& s : c.shown) {
                if (test::Desktop{s.at, {}}.contains(at)) {
                    return device_colour(s.monitor, {at.x - s.at.origin.x, at.y - s.at.origin.y});
                }
            }
            return std::nullopt;
        };
        const core::Rect rect{{-8, -6}, {40, 40}};
        const auto pixels = capture(desktop, rect, c.pointer_on);
        for (int y = 0; y < rect.size.height; ++y) {
            for (int x = 0; x < rect.size.width; ++x) {
                const core::Point at{rect.origin.x + x, rect.origin.y + y};
                const auto expected = shows(at);
                ASSERT_EQ(pixels[static_cast<std::size_t>(y * rect.size.width + x)],
                          expected.value_or(core::kOpaqueBlack))
                    << "at " << at.x << ", " << at.y;
                ASSERT_EQ(desktop.read(at, c.pointer_on),
                          expected ? core::to_colorref(*expected) : core::kNoColor)
                    << "at " << at.x << ", " << at.y;
            }
        }
    }
}

// Before its first picture a monitor counts as scale 1; its first picture gives it its scale.
TEST(StreamDesktopScale, TheScaleComesWithTheFirstPicture)
{
    StreamDesktop desktop(std::vector<core::Rect>{{{100, 0}, {4, 3}}});
    const FrameFormat format{{8, 6}, FrameByteOrder::bgrx};
    desktop.take(0, {.cursor = core::Point{6, 4}}, format);
    EXPECT_EQ(desktop.pointer(), (StreamPointer{0, {106, 4}, {106, 4}}));
    const Frame frame = frame_of({{0, 0}, {8, 6}});
    ASSERT_TRUE(desktop.take(0, frame.buffer, frame.format));
    EXPECT_EQ(desktop.pointer(), (StreamPointer{0, {106, 4}, {103, 2}}));
    desktop.forget_picture(0);
    EXPECT_EQ(desktop.pointer(), (StreamPointer{0, {106, 4}, {103, 2}}));
    EXPECT_EQ(desktop.read({106, 4}, 0), core::kNoColor);
}

// A picture of 3 × 2 pixels, a b c over d e f, as a producer turns or mirrors it into the buffer.
// The pointer is over c, (2, 0) on the monitor, wherever the buffer holds c.
TEST(StreamDesktopScale, ATurnedOrMirroredBufferShowsTheMonitorUpright)
{
    struct Case {
        FrameTransform transform;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {FrameTransform::none, {"abc", "def"}},        {FrameTransform::turned_90, {"cf", "be", "ad"}},
        {FrameTransform::turned_180, {"fed", "cba"}},  {FrameTransform::turned_270, {"da", "eb", "fc"}},
        {FrameTransform::flipped, {"cba", "fed"}},     {FrameTransform::flipped_90, {"ad", "be", "cf"}},
        {FrameTransform::flipped_180, {"def", "abc"}}, {FrameTransform::flipped_270, {"fc", "eb", "da"}},
    };
    const auto upright = [](char letter) { return core::Point{(letter - 'a') % 3, (letter - 'a') / 3}; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows[0]);
        const int width = static_cast<int>(c.rows[0].size());
        const int height = static_cast<int>(c.rows.size());
        Frame frame = frame_of({{0, 0}, {width, height}});
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const char letter = c.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
                const std::uint32_t argb = test::distinct_colour(upright(letter));
                const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(argb),
                                               static_cast<std::uint8_t>(argb >> 8),
                                               static_cast<std::uint8_t>(argb >> 16), 0};
                std::memcpy(frame.memory.data() + static_cast<std::size_t>(y * width + x) * 4, bytes, 4);
                if (letter == 'c') {
                    frame.buffer.cursor = core::Point{x, y};
                }
            }
        }
        frame.buffer.transform = c.transform;
        StreamDesktop desktop(std::vector<core::Rect>{{{0, 0}, {3, 2}}});
        ASSERT_TRUE(desktop.take(0, frame.buffer, frame.format));
        EXPECT_EQ(desktop.pointer(), (StreamPointer{0, {2, 0}, {2, 0}}));
        EXPECT_EQ(capture(desktop, {{0, 0}, {3, 2}}),
                  (std::vector<std::uint32_t>{test::distinct_colour({0, 0}), test::distinct_colour({1, 0}),
                                              test::distinct_colour({2, 0}), test::distinct_colour({0, 1}),
                                              test::distinct_colour({1, 1}), test::distinct_colour({2, 1})}));
        EXPECT_EQ(desktop.read({2, 1}, 0), core::to_colorref(test::distinct_colour({2, 1})));
        EXPECT_EQ(desktop.read({3, 0}, 0), core::kNoColor);
    }
}

}  // namespace
}  // namespace vistrel::platform
