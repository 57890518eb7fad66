#include "capture/refresh_cycle.h"

#include "platform/fake/fake_display.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Every heap allocation of this test program is counted, so a tick that allocates shows.
namespace {
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(std::size_t size)
{
    ++g_allocations;
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace vistrel::capture {
namespace {

constexpr core::Size kDeviceView{163, 129};

class RefreshCycleTest : public ::testing::Test {
protected:
    RefreshCycleTest()
    {
        auto display = std::make_unique<platform::FakeDisplay>(320, 200);
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                display->set_pixel({x, y}, 0xFF000000u | static_cast<std::uint32_t>(x << 8 | y));
            }
        }
        m_display = display.get();
        m_cycle.emplace(std::move(display));
    }

    TickResult tick(bool locked = false, bool readout_shown = true, int zoom = 2,
                    std::uint64_t caption_window = 0)
    {
        if (zoom != m_zoom) {
            m_zoom = zoom;
            m_cycle->rebuild_mem_bitmap(core::capture_size(kDeviceView, zoom));
        }
        return m_cycle->tick({.locked = locked,
                              .device_view = kDeviceView,
                              .zoom_factor = zoom,
                              .readout_shown = readout_shown,
                              .caption_window = caption_window},
                             {m_view.data(), kDeviceView.width, kDeviceView.height, kDeviceView.width});
    }

    platform::FakeDisplay* m_display = nullptr;
    std::optional<RefreshCycle> m_cycle;
    std::vector<std::uint32_t> m_view = std::vector<std::uint32_t>(kDeviceView.width * kDeviceView.height, 0);
    int m_zoom = 0;
};

TEST_F(RefreshCycleTest, ReportsTextsOnlyWhenTheyChange)
{
    m_display->place_pointer({10, 20});
    const TickResult first = tick();
    EXPECT_TRUE(first.view_changed);
    EXPECT_EQ(first.caption, "X:10 Y:20");
    EXPECT_EQ(first.colour, "R:0 G:10 B:20");

    // A screen at rest leaves the view's pixels as they are.
    const TickResult resting = tick();
    EXPECT_FALSE(resting.view_changed);
    EXPECT_FALSE(resting.caption);
    EXPECT_FALSE(resting.colour);

    // A change on the screen under a resting pointer reaches the view.
    m_display->set_pixel({12, 21}, 0xFF123456u);
    const TickResult changed = tick();
    EXPECT_TRUE(changed.view_changed);
    EXPECT_FALSE(changed.caption);

    m_display->place_pointer({11, 20});
    const TickResult moved = tick();
    EXPECT_EQ(moved.caption, "X:11 Y:20");
    EXPECT_EQ(moved.colour, "R:0 G:11 B:20");
}

TEST_F(RefreshCycleTest, LockedViewChangesNothingAndHiddenReadoutReadsNoPixel)
{
    m_display->place_pointer({10, 20});
    (void)tick();
    m_display->place_pointer({50, 60});
    const auto reads = m_display->pixel_reads();
    const TickResult locked = tick(true);
    EXPECT_FALSE(locked.view_changed);
    EXPECT_FALSE(locked.caption);
    EXPECT_EQ(m_display->pixel_reads(), reads);

    const TickResult hidden = tick(false, false);
    EXPECT_EQ(hidden.caption, "X:50 Y:60");
    EXPECT_FALSE(hidden.colour);
    EXPECT_EQ(m_display->pixel_reads(), reads);
}

// Where the screen under the pointer cannot be read, the view keeps its picture, nothing is
// captured or read, and the caption and the readout say so rather than show another place's
// colour; once the pointer is back, all three follow it again.
TEST_F(RefreshCycleTest, KeepsTheViewAndSaysSoWhereTheScreenCannotBeRead)
{
    m_display->place_pointer({10, 20});
    (void)tick();
    EXPECT_EQ(m_cycle->last_colour(), 0x140A00u);
    const std::vector<std::uint32_t> shown = m_view;
    const int captures = m_display->captures();
    const int reads = m_display->pixel_reads();

    m_display->set_pointer_screen_readable(false);
    m_display->place_pointer({30, 40});
    const TickResult away = tick();
    EXPECT_FALSE(away.view_changed);
    EXPECT_EQ(m_view, shown);
    EXPECT_EQ(away.caption, "X:30 Y:40 (screen not readable)");
    EXPECT_EQ(away.colour, "Screen not readable");
    EXPECT_FALSE(m_cycle->last_colour());
    EXPECT_EQ(m_display->captures(), captures);
    EXPECT_EQ(m_display->pixel_reads(), reads);

    const TickResult still = tick();
    EXPECT_FALSE(still.caption);
    EXPECT_FALSE(still.colour);

    m_display->set_pointer_screen_readable(true);
    const TickResult back = tick();
    EXPECT_TRUE(back.view_changed);
    EXPECT_EQ(back.caption, "X:30 Y:40");
    EXPECT_EQ(back.colour, "R:0 G:30 B:40");
}

// Until the display knows where the pointer is, the caption keeps the program's name (no tick
// sets one), nothing is captured or read, the readout says that nothing was read and there is no
// colour to copy; once the pointer is known, the tick follows it.
TEST_F(RefreshCycleTest, WaitsForThePointerBeforeShowingAPlaceOrAColour)
{
    m_display->set_pointer_known(false);
    m_display->place_pointer({300, 250});
    const TickResult waiting = tick();
    EXPECT_FALSE(waiting.caption);
    EXPECT_FALSE(waiting.view_changed);
    EXPECT_FALSE(waiting.place);
    EXPECT_EQ(waiting.colour, "Nothing read yet");
    EXPECT_FALSE(m_cycle->last_colour());
    EXPECT_FALSE(m_cycle->shown_colour(true, 1));
    EXPECT_FALSE(m_cycle->shown_colour(false, 1));
    EXPECT_EQ(m_display->captures(), 0);
    EXPECT_EQ(m_display->pixel_reads(), 0);
    EXPECT_FALSE(tick().colour);

    m_display->set_pointer_known(true);
    m_display->place_pointer({10, 20});
    const TickResult known = tick();
    EXPECT_TRUE(known.view_changed);
    EXPECT_EQ(known.caption, "X:10 Y:20");
    EXPECT_EQ(known.colour, "R:0 G:10 B:20");
}

// Where the display sets the caption itself, it gets each new caption once, before the capture
// that it travels with, and the window gets none; a window whose caption someone else set gets it
// again.
TEST_F(RefreshCycleTest, HandsTheCaptionToADisplayThatSetsItItself)
{
    using Captions = std::vector<std::pair<std::uint64_t, std::string>>;
    constexpr std::uint64_t kWindow = 0x4a00007;
    m_display->set_shows_captions(true);
    m_display->place_pointer({10, 20});
    const TickResult first = tick(false, true, 2, kWindow);
    EXPECT_FALSE(first.caption);
    EXPECT_EQ(m_display->captions(), (Captions{{kWindow, "X:10 Y:20"}}));

    (void)tick(false, true, 2, kWindow);
    m_cycle->forget_caption();
    (void)tick(false, true, 2, kWindow);
    m_display->place_pointer({11, 20});
    (void)tick(false, true, 2, kWindow);
    EXPECT_EQ(m_display->captions(),
              (Captions{{kWindow, "X:10 Y:20"}, {kWindow, "X:10 Y:20"}, {kWindow, "X:11 Y:20"}}));

    // Without a native window, or with a display that cannot, the window sets it.
    m_display->place_pointer({12, 20});
    EXPECT_EQ(tick().caption, "X:12 Y:20");
    m_display->set_shows_captions(false);
    m_display->place_pointer({13, 20});
    EXPECT_EQ(tick(false, true, 2, kWindow).caption, "X:13 Y:20");
    EXPECT_EQ(m_display->captions().size(), 3U);
}

// A magnifier runs all day: once the capture bitmap exists, a tick takes no memory from the heap,
// wherever the pointer goes and whatever the texts say.
TEST_F(RefreshCycleTest, TicksAllocateNothing)
{
    for (const int zoom : {1, 2, 4, 8}) {
        m_display->place_pointer({0, 0});
        (void)tick(false, true, zoom);
        const long before = g_allocations;
        for (int step = 0; step < 200; ++step) {
            m_display->place_pointer({step * 7 % 400 - 40, step * 3 % 260 - 30});
            const TickResult result = tick(step % 5 == 0, step % 3 != 0, zoom);
            (void)result;
        }
        EXPECT_EQ(g_allocations - before, 0) << "zoom " << zoom;
    }
}

// With the inspector where it does most: every format, the largest sample, a held colour and an
// anchor, and the pointer also off the desktop.
TEST_F(RefreshCycleTest, TicksWithTheInspectorOnAllocateNothing)
{
    (void)tick();
    for (const core::ColorFormat format : core::kColorFormats) {
        for (const bool held : {false, true}) {
            const TickRequest request{
                .device_view = kDeviceView,
                .zoom_factor = 2,
                .colour_format = format,
                .sample_size = 7,
                .held_colour = held ? std::optional<core::ColorRef>(0x777777u) : std::nullopt,
                .anchor = core::Point{13, -7},
            };
            const long before = g_allocations;
            for (int step = 0; step < 100; ++step) {
                m_display->place_pointer({step * 7 % 400 - 60, step * 3 % 260 - 50});
                (void)m_cycle->tick(
                    request, {m_view.data(), kDeviceView.width, kDeviceView.height, kDeviceView.width});
            }
            EXPECT_EQ(g_allocations - before, 0) << core::format_key(format) << (held ? ", held" : "");
        }
    }
}

}  // namespace
}  // namespace vistrel::capture
