/*
 * Checks where a stored window reappears on the monitors present now. A window sharing even one
 * pixel with a monitor keeps its place; otherwise it moves to the nearest monitor, and with no
 * monitor of any area it stays put. Whole rectangles are compared, so a changed size fails as
 * well. PrintTo stays outside the unnamed namespace, beside ScreenArea, so that googletest finds
 * it by argument-dependent lookup.
 */
#include "core/window_placement.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <vector>

namespace vistrel::core {

// For the failure messages.
void PrintTo(const ScreenArea& area, std::ostream* out)
{
    *out << '(' << area.left << ',' << area.top << ")-(" << area.right << ',' << area.bottom << ')';
}

namespace {

// The arithmetic is 64-bit because some cases start at INT_MAX, where adding the width of 208
// would overflow an int. With the default size, the last position that fits a 1024x768 monitor is
// (816, 541).
ScreenArea window_at(std::int64_t left, std::int64_t top, std::int64_t width = 208, std::int64_t height = 227)
{
    return {left, top, left + width, top + height};
}

TEST(WindowPlacement, AWindowOnNoMonitorComesBackOntoTheNearestKeepingItsSize)
{
    const Monitor single{{0, 0, 1024, 768}, {0, 0, 1024, 768}};
    // B, right of A, has a panel along its top.
    const Monitor a = single;
    // The two areas differ by the 32-pixel strip. A window lying in the strip counts as on the
    // monitor and stays at top 0, while one brought back from above lands below the strip, at top
    // 32.
    const Monitor b{{1024, 0, 2048, 768}, {1024, 32, 2048, 768}};
    // Left of and above the primary monitor.
    const Monitor c{{-1280, -200, 0, 824}, {-1280, -200, 0, 824}};
    const Monitor unplugged{{0, 0, 0, 0}, {0, 0, 0, 0}};
    const std::vector<Monitor> one{single};
    const std::vector<Monitor> two{a, b};
    const std::vector<Monitor> left_of_primary{a, c};
    const std::vector<Monitor> none;
    const std::vector<Monitor> only_empty{unplugged};
    struct Case {
        const char* what;
        const std::vector<Monitor>& monitors;
        ScreenArea stored;
        ScreenArea expected;
    };
    // Right and bottom edges are exclusive: a window at left 1023 has one column on the monitor,
    // one at 1024 has none. In the tie, the window's top at 1000 is 232 below both monitors, so
    // the first in the list wins and left 920 is pulled back to 816.
    const Case cases[] = {
        // Any part on a monitor: exactly where it was.
        {"on the monitor", one, window_at(100, 100), window_at(100, 100)},
        {"partly above and left of it", one, window_at(-150, -100), window_at(-150, -100)},
        {"one pixel on it, bottom right", one, window_at(1023, 767), window_at(1023, 767)},
        {"one pixel on it, top left", one, window_at(-207, -226), window_at(-207, -226)},
        {"across two monitors", two, window_at(900, 300), window_at(900, 300)},
        {"in the panel's strip", two, window_at(1500, 0), window_at(1500, 0)},
        // Wholly off every monitor: moved only as far as it must.
        {"touching the right edge from outside", one, window_at(1024, 100), window_at(816, 100)},
        {"touching the bottom edge from outside", one, window_at(100, 768), window_at(100, 541)},
        {"far below and right", one, window_at(5000, 5000), window_at(816, 541)},
        {"the smallest left there is", one, window_at(INT_MIN, 100), window_at(0, 100)},
        {"the smallest left and top", one, window_at(INT_MIN, INT_MIN), window_at(0, 0)},
        {"the largest left and top", one, window_at(INT_MAX, INT_MAX), window_at(816, 541)},
        {"right of the right monitor", two, window_at(3000, 100), window_at(1840, 100)},
        {"above the right monitor, below its panel", two, window_at(1500, -400), window_at(1500, 32)},
        {"left of the left monitor", two, window_at(-500, 300), window_at(0, 300)},
        {"below both, as near to either: the first", two, window_at(920, 1000), window_at(816, 541)},
        {"on a monitor since unplugged", one, window_at(1300, 200), window_at(816, 200)},
        {"far left, onto the monitor left of the primary", left_of_primary, window_at(-3000, 0),
         window_at(-1280, 0)},
        {"far above, onto the monitor that reaches higher", left_of_primary, window_at(-100, -2000),
         window_at(-208, -200)},
        // Larger than the monitor: its left and top edges on it.
        {"larger than the monitor", one, window_at(5000, -3000, 1500, 900), window_at(0, 0, 1500, 900)},
        // Nothing to go by.
        {"no monitor", none, window_at(5000, 5000), window_at(5000, 5000)},
        {"only a monitor without area", only_empty, window_at(INT_MIN, 0), window_at(INT_MIN, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(place_window(c.stored, c.monitors), c.expected);
    }
}

}  // namespace
}  // namespace vistrel::core
