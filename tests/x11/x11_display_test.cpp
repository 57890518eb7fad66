#include "platform/fake/fake_display.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_motion_recording.h"
#include "platform/x11/x11_raw_connection.h"
#include "platform/x11/xcb_reply.h"
#include "tests/contract/display_contract.h"
#include "tests/support/xvfb_session.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vistrel::platform {
namespace {

using test::XvfbSession;

constexpr std::uint32_t kBlack = core::kOpaqueBlack;
constexpr int kScreenWidth = 256;
constexpr int kScreenHeight = 192;

using platform::XcbPtr;

struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using XcbConnection = std::unique_ptr<xcb_connection_t, Disconnect>;

XcbConnection connect(const std::string& display)
{
    XcbConnection connection(xcb_connect(display.c_str(), nullptr));
    if (xcb_connection_has_error(connection.get()) != 0) {
        throw std::runtime_error("cannot connect to " + display);
    }
    return connection;
}

// A round trip: once it returns, the server has carried out every earlier request.
void sync(xcb_connection_t* connection)
{
    XcbPtr<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

// Polls until `done` holds, for ten seconds at most. The display learns of a pointer moved or a
// screen drawn by another client a moment after the server has done it, when its report comes in.
template <typename Done> bool wait_until(const Done& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs `query` beside the test while `c` holds the server; false unless it returned true within
// `patience`. A query that asks the server waits until it is let go.
bool answers_while_held(xcb_connection_t* c, std::chrono::milliseconds patience,
                        const std::function<bool()>& query)
{
    xcb_grab_server(c);
    sync(c);
    auto result = std::async(std::launch::async, query);
    const bool answered = result.wait_for(patience) == std::future_status::ready;
    xcb_ungrab_server(c);
    sync(c);
    return result.get() && answered;
}

// The sockets this process has open, as descriptors.
std::set<int> open_sockets()
{
    std::set<int> sockets;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        struct stat status {};
        const int fd = std::stoi(entry.path().filename().string());
        if (fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode)) {
            sockets.insert(fd);
        }
    }
    return sockets;
}

// The sockets opened since `before` on which something came in that nobody read.
std::vector<int> sockets_with_unread_data(const std::set<int>& before)
{
    std::vector<int> unread;
    for (const int fd : open_sockets()) {
        int pending = 0;
        if (!before.contains(fd) && ioctl(fd, FIONREAD, &pending) == 0 && pending > 0) {
            unread.push_back(fd);
        }
    }
    return unread;
}

// The colour each screen pixel shows: distinct for every pixel, so a row or column taken from the
// wrong place cannot match.
std::uint32_t pattern_rgb(int x, int y)
{
    return static_cast<std::uint32_t>((x & 0xFF) << 16 | (y & 0xFF) << 8 | (x >> 8) << 4 | (y >> 8));
}

std::uint16_t pattern_565(int x, int y)
{
    // An odd factor permutes the 16-bit values, so every pixel differs and all bits vary.
    return static_cast<std::uint16_t>((y * kScreenWidth + x) * 40503);
}

// Ten bits a channel: the pattern's eight on top, and two low bits that take every value across
// neighbouring pixels.
std::uint32_t pattern_30(int x, int y)
{
    const std::uint32_t rgb = pattern_rgb(x, y);
    const auto channel = [&](int shift, int salt) {
        return (rgb >> shift & 0xFF) << 2 | (static_cast<std::uint32_t>(x + 2 * y + salt) & 3);
    };
    return channel(16, 1) << 20 | channel(8, 2) << 10 | channel(0, 3);
}

std::uint32_t widen_565(std::uint16_t pixel)
{
    const std::uint32_t red = pixel >> 11;
    const std::uint32_t green = pixel >> 5 & 0x3F;
    const std::uint32_t blue = pixel & 0x1F;
    return kBlack | (red << 3 | red >> 2) << 16 | (green << 2 | green >> 4) << 8 | (blue << 3 | blue >> 2);
}

core::ColorRef colorref(std::uint32_t rgb)
{
    return (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
}

struct ServerKind {
    const char* name;
    int depth;
    bool shm;

    [[nodiscard]] std::uint32_t expected(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) {
            return kBlack;
        }
        return depth == 16 ? widen_565(pattern_565(x, y)) : kBlack | pattern_rgb(x, y);
    }
};

void PrintTo(const ServerKind& kind, std::ostream* out)
{
    *out << kind.name;
}

// A private server whose screen is covered by an override-redirect window showing the pattern,
// painted over a connection of the test's own.
class PatternServer final {
public:
    explicit PatternServer(const ServerKind& kind)
        : m_kind(kind),
          m_session({.width = kScreenWidth, .height = kScreenHeight, .depth = kind.depth, .shm = kind.shm}),
          m_connection(connect(m_session.display_name())),
          m_root(xcb_setup_roots_iterator(xcb_get_setup(m_connection.get())).data->root)
    {
        xcb_connection_t* c = m_connection.get();
        const xcb_window_t window = xcb_generate_id(c);
        m_window = window;
        const std::uint32_t override_redirect = 1;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, m_root, 0, 0, kScreenWidth, kScreenHeight, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
                          &override_redirect);
        xcb_map_window(c, window);
        m_gc = xcb_generate_id(c);
        xcb_create_gc(c, m_gc, window, 0, nullptr);
        restore({0, 0, kScreenWidth, kScreenHeight});
    }

    // Paints the pattern into `area` and waits until the server has.
    void restore(const xcb_rectangle_t& area)
    {
        xcb_connection_t* c = m_connection.get();
        constexpr int kRowsPerRequest = 32;
        std::vector<std::uint8_t> rows;
        for (int top = area.y; top < area.y + area.height; top += kRowsPerRequest) {
            rows.clear();
            const int count = std::min(kRowsPerRequest, area.y + area.height - top);
            for (int y = top; y < top + count; ++y) {
                for (int x = area.x; x < area.x + area.width; ++x) {
                    append_pixel(rows, m_kind, x, y);
                }
            }
            xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, m_gc, area.width,
                          static_cast<std::uint16_t>(count), area.x, static_cast<std::int16_t>(top), 0,
                          static_cast<std::uint8_t>(m_kind.depth), static_cast<std::uint32_t>(rows.size()),
                          rows.data());
        }
        sync(c);
    }

    // Paints `area` black, as another program drawing on the screen would, and waits until the
    // server has.
    void paint_black(const xcb_rectangle_t& area)
    {
        xcb_connection_t* c = m_connection.get();
        const std::uint32_t black = 0;
        xcb_change_gc(c, m_gc, XCB_GC_FOREGROUND, &black);
        xcb_poly_fill_rectangle(c, m_window, m_gc, 1, &area);
        sync(c);
    }

    [[nodiscard]] const std::string& display_name() const { return m_session.display_name(); }
    [[nodiscard]] xcb_connection_t* connection() const { return m_connection.get(); }
    [[nodiscard]] xcb_window_t root() const { return m_root; }

private:
    // Pixels in the server's own format (least significant byte first on this machine).
    static void append_pixel(std::vector<std::uint8_t>& out, const ServerKind& kind, int x, int y)
    {
        if (kind.depth == 16) {
            const std::uint16_t pixel = pattern_565(x, y);
            out.push_back(static_cast<std::uint8_t>(pixel));
            out.push_back(static_cast<std::uint8_t>(pixel >> 8));
            return;
        }
        const std::uint32_t pixel = kind.depth == 30 ? pattern_30(x, y) : pattern_rgb(x, y);
        for (int shift = 0; shift < 32; shift += 8) {
            out.push_back(static_cast<std::uint8_t>(pixel >> shift));
        }
    }

    ServerKind m_kind;
    XvfbSession m_session;
    XcbConnection m_connection;
    xcb_window_t m_root;
    xcb_window_t m_window = XCB_NONE;
    xcb_gcontext_t m_gc = XCB_NONE;
};

// Black over part of the pattern for as long as it lives.
class BlackArea final {
public:
    BlackArea(PatternServer& server, xcb_rectangle_t area) : m_server(server), m_area(area)
    {
        m_server.paint_black(m_area);
    }
    BlackArea(const BlackArea&) = delete;
    BlackArea& operator=(const BlackArea&) = delete;
    ~BlackArea() { m_server.restore(m_area); }

private:
    PatternServer& m_server;
    xcb_rectangle_t m_area;
};

// A window of the server's own depth over part of the pattern for as long as it lives, for a view
// to be shown in.
class TestWindow final {
public:
    TestWindow(PatternServer& server, xcb_rectangle_t area) : m_server(server), m_area(area)
    {
        xcb_connection_t* c = m_server.connection();
        m_window = xcb_generate_id(c);
        const std::uint32_t override_redirect = 1;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, m_server.root(), area.x, area.y, area.width,
                          area.height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_OVERRIDE_REDIRECT, &override_redirect);
        xcb_map_window(c, m_window);
        sync(c);
    }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;
    ~TestWindow()
    {
        xcb_destroy_window(m_server.connection(), m_window);
        m_server.restore(m_area);
    }

    [[nodiscard]] xcb_window_t id() const { return m_window; }

private:
    PatternServer& m_server;
    xcb_rectangle_t m_area;
    xcb_window_t m_window = XCB_NONE;
};

// The pixels of `area` of `drawable`, 32 bits each, as the server holds them.
std::vector<std::uint32_t> server_pixels(xcb_connection_t* c, xcb_drawable_t drawable, xcb_rectangle_t area)
{
    const XcbPtr<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, area.x, area.y, area.width, area.height, ~0u),
        nullptr));
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(area.width) * area.height);
    if (!reply || static_cast<std::size_t>(xcb_get_image_data_length(reply.get())) < pixels.size() * 4) {
        throw std::runtime_error("cannot read the pixels of a window");
    }
    std::memcpy(pixels.data(), xcb_get_image_data(reply.get()), pixels.size() * 4);
    return pixels;
}

class X11DisplayTest : public ::testing::TestWithParam<ServerKind> {
protected:
    // One server per kind: each kind is its own test suite, and the server goes with it.
    void SetUp() override
    {
        if (!s_server || s_kind != GetParam().name) {
            s_server.reset();
            s_server = std::make_unique<PatternServer>(GetParam());
            s_kind = GetParam().name;
        }
        m_display = std::make_unique<X11Display>(s_server->display_name());
    }

    static void TearDownTestSuite() { s_server.reset(); }

    [[nodiscard]] X11Display& display() const { return *m_display; }
    [[nodiscard]] const ServerKind& kind() const { return GetParam(); }
    [[nodiscard]] test::Desktop desktop() const
    {
        return {{{0, 0}, {kScreenWidth, kScreenHeight}},
                [kind = kind()](core::Point at) { return kind.expected(at.x, at.y); }};
    }
    [[nodiscard]] static PatternServer& server() { return *s_server; }

private:
    static inline std::unique_ptr<PatternServer> s_server;
    static inline std::string s_kind;
    std::unique_ptr<X11Display> m_display;
};

TEST_P(X11DisplayTest, ReportsThePixelFormatAndTransfer)
{
    EXPECT_EQ(display().bits_per_pixel(), kind().depth == 16 ? 16 : 32);
    EXPECT_EQ(display().uses_shared_memory(), kind().shm);
    EXPECT_EQ(display().screen_access(), ScreenAccess::readable);
}

constexpr int W = kScreenWidth;
constexpr int H = kScreenHeight;

TEST_P(X11DisplayTest, CapturesExactlyWhatTheScreenShowsAndBlackOffIt)
{
    test::expect_captures_like_the_desktop(display(), desktop());
}

TEST_P(X11DisplayTest, ReusesOneBitmapWithoutLeftoversOfEarlierCaptures)
{
    test::expect_bitmap_reuse_without_leftovers(display(), desktop());
}

TEST_P(X11DisplayTest, EmptyBitmapsCaptureNothing)
{
    test::expect_empty_bitmaps_capture_nothing(display(), desktop());
}

TEST_P(X11DisplayTest, RejectsBitmapsOfAnotherDisplay)
{
    test::expect_rejects_bitmaps_of_another_display(display());
}

TEST_P(X11DisplayTest, ReadsPixelsOnTheScreenAndNoColorOffIt)
{
    test::expect_pixel_reads(display(), desktop());
}

TEST_P(X11DisplayTest, FollowsThePointer)
{
    xcb_connection_t* c = server().connection();
    for (const core::Point to : {core::Point{17, 93}, core::Point{0, 0}, core::Point{W - 1, H - 1}}) {
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, server().root(),
                            static_cast<std::int16_t>(to.x), static_cast<std::int16_t>(to.y), 0);
        sync(c);
        EXPECT_TRUE(wait_until([&] { return display().cursor_pos() == to; }))
            << "to " << to.x << ", " << to.y;
    }
}

// While the pointer stays, the display knows where it is from the server's record of its moves:
// a tick at rest sends the server nothing. Moves are recorded also while the server attends to
// one client alone, as it does while that client holds it.
TEST_P(X11DisplayTest, FollowsThePointerWithoutAskingTheServer)
{
    xcb_connection_t* c = server().connection();
    const auto while_held = [&](std::chrono::milliseconds patience, const std::function<bool()>& query) {
        return answers_while_held(c, patience, query);
    };
    display().set_cursor_pos({21, 34});
    // After a few ticks at rest the display stops asking.
    ASSERT_TRUE(wait_until([&] {
        return while_held(std::chrono::milliseconds(100), [&] {
            return display().cursor_pos() == core::Point{21, 34};
        });
    })) << "the display asks at rest";
    // The display asks all the same when its last answer is a second old: the record is looked
    // for more often.
    EXPECT_TRUE(while_held(std::chrono::seconds(20), [&] {
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, server().root(), 40, 50, 0);
        sync(c);
        for (int tick = 0; tick < 16; ++tick) {
            if (display().cursor_pos() == core::Point{40, 50}) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(55));
        }
        return false;
    })) << "the display waited for the server";
}

// The pointer is moved on the server itself, so every client sees it; points off the screen stop at
// its nearest edge.
TEST_P(X11DisplayTest, MovesThePointerWithinTheScreen)
{
    struct Case {
        core::Point to;
        core::Point expected;
    };
    constexpr Case kCases[] = {
        {{17, 93}, {17, 93}}, {{0, 0}, {0, 0}},           {{W - 1, H - 1}, {W - 1, H - 1}},
        {{-5, 40}, {0, 40}},  {{W + 30, -2}, {W - 1, 0}}, {{100000, 100000}, {W - 1, H - 1}},
    };
    xcb_connection_t* c = server().connection();
    for (const auto& move : kCases) {
        display().set_cursor_pos(move.to);
        // The display's own round trip comes first: requests from two connections keep no order.
        EXPECT_EQ(display().cursor_pos(), move.expected) << "to " << move.to.x << ", " << move.to.y;
        const auto reply =
            platform::take_reply(xcb_query_pointer_reply, c, xcb_query_pointer(c, server().root()));
        ASSERT_TRUE(reply);
        EXPECT_EQ((core::Point{reply->root_x, reply->root_y}), move.expected);
    }
}

TEST_P(X11DisplayTest, FollowsTheRootWindowWhenItsSizeChanges)
{
    const auto announce_root_size = [](int width, int height) {
        xcb_configure_notify_event_t event{};
        event.response_type = XCB_CONFIGURE_NOTIFY;
        event.event = server().root();
        event.window = server().root();
        event.width = static_cast<std::uint16_t>(width);
        event.height = static_cast<std::uint16_t>(height);
        std::array<char, 32> bytes{};
        std::memcpy(bytes.data(), &event, sizeof event);
        xcb_send_event(server().connection(), 0, server().root(), XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                       bytes.data());
        sync(server().connection());
    };
    constexpr int kHalfWidth = W / 2;
    constexpr int kHalfHeight = H / 2;
    announce_root_size(kHalfWidth, kHalfHeight);
    ASSERT_TRUE(wait_until([&] { return display().get_pixel({kHalfWidth, 0}) == core::kNoColor; }));

    const auto bitmap = display().create_capture_bitmap(20, 20);
    const core::Point origin{kHalfWidth - 10, kHalfHeight - 10};
    display().capture(*bitmap, origin);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            const bool inside = x < 10 && y < 10;
            ASSERT_EQ(bitmap->pixels()[y * 20 + x],
                      inside ? kind().expected(origin.x + x, origin.y + y) : kBlack)
                << "at " << x << ", " << y;
        }
    }
    EXPECT_EQ(display().get_pixel({kHalfWidth, 0}), core::kNoColor);
    EXPECT_EQ(display().get_pixel({kHalfWidth - 1, 0}), colorref(kind().expected(kHalfWidth - 1, 0)));

    announce_root_size(W, H);
    EXPECT_TRUE(wait_until([&] {
        return display().get_pixel({kHalfWidth, 0}) == colorref(kind().expected(kHalfWidth, 0));
    }));
}

// The server reports drawing on the screen; a capture where nothing was drawn since the last one
// at the same place into the same bitmap is left out, and its reads give what they gave.
TEST_P(X11DisplayTest, CapturesAgainOnlyWhereSomethingWasDrawn)
{
    const core::Point origin{30, 20};
    constexpr core::Size kSize{40, 30};
    const auto bitmap = display().create_capture_bitmap(kSize.width, kSize.height);
    const std::array<core::Point, 3> at{{{45, 30}, {45, 30}, {46, 31}}};
    std::array<core::ColorRef, 3> reads{};
    // As a tick does: the pointer first, then the capture with its reads.
    const auto capture = [&] {
        (void)display().cursor_pos();
        reads.fill(0x123456);
        display().capture_and_read(*bitmap, origin, at, reads);
        return !bitmap->unchanged_by_last_capture();
    };
    const auto expect_screen = [&](const char* when) {
        SCOPED_TRACE(when);
        for (std::size_t i = 0; i < at.size(); ++i) {
            EXPECT_EQ(reads[i], colorref(kind().expected(at[i].x, at[i].y))) << "read " << i;
        }
        EXPECT_TRUE(test::shows_desktop(*bitmap, origin, desktop()));
    };
    EXPECT_TRUE(capture());
    expect_screen("first");
    EXPECT_FALSE(capture());
    expect_screen("again");
    {
        const BlackArea elsewhere(server(), {100, 100, 20, 20});
        EXPECT_FALSE(capture());
        expect_screen("after drawing elsewhere");
    }
    {
        const BlackArea inside(server(), {60, 40, 4, 4});
        EXPECT_TRUE(wait_until(capture));
        EXPECT_EQ(bitmap->pixels()[(40 - origin.y) * kSize.width + (60 - origin.x)], kBlack);
        EXPECT_EQ(bitmap->pixels()[0], kind().expected(origin.x, origin.y));
        // Once more in full: drawing just after the report may have gone unreported.
        EXPECT_TRUE(capture());
        EXPECT_FALSE(capture());
    }
    EXPECT_TRUE(wait_until(capture));
    expect_screen("after the area came back");
    {
        const BlackArea under_a_read(server(), {46, 31, 1, 1});
        EXPECT_TRUE(wait_until(capture));
        EXPECT_EQ(reads[2], colorref(kBlack));
    }
    EXPECT_TRUE(wait_until(capture));
    display().capture_and_read(*bitmap, {origin.x + 1, origin.y}, at, reads);
    EXPECT_FALSE(bitmap->unchanged_by_last_capture()) << "another place";

    // While the pointer moves, reports wait for it to stop; what was drawn meanwhile still shows.
    const auto move_pointer = [](core::Point to) {
        xcb_test_fake_input(server().connection(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, server().root(),
                            static_cast<std::int16_t>(to.x), static_cast<std::int16_t>(to.y), 0);
        sync(server().connection());
    };
    // The tick that finds the pointer moved to `to`.
    const auto capture_once_moved_to = [&](core::Point to) {
        const bool found = wait_until([&] { return display().cursor_pos() == to; });
        reads.fill(0x123456);
        display().capture_and_read(*bitmap, origin, at, reads);
        return found && !bitmap->unchanged_by_last_capture();
    };
    EXPECT_TRUE(capture());
    move_pointer({3, 4});
    EXPECT_TRUE(capture_once_moved_to({3, 4})) << "the pointer moved";
    {
        const BlackArea while_moving(server(), {50, 25, 2, 2});
        move_pointer({5, 4});
        EXPECT_TRUE(capture_once_moved_to({5, 4})) << "the pointer moved again";
        EXPECT_TRUE(wait_until([&] {
            (void)capture();
            return bitmap->pixels()[(25 - origin.y) * kSize.width + (50 - origin.x)] == kBlack;
        })) << "the pointer stopped";
        EXPECT_TRUE(wait_until([&] { return !capture(); }));
    }
}

// At rest, with the last capture known to hold, nothing comes in on the display's change
// descriptors until the pointer moves or something is drawn; a tick is needed only then.
TEST_P(X11DisplayTest, TellsWhenThePointerMovesOrTheScreenChanges)
{
    const core::Point origin{30, 20};
    const auto bitmap = display().create_capture_bitmap(40, 30);
    std::array<core::Point, 1> at{};
    std::array<core::ColorRef, 1> reads{};
    // As a tick does: the pointer, then the capture around it with the read under it.
    const auto tick = [&] {
        at[0] = display().cursor_pos();
        display().capture_and_read(*bitmap, origin, at, reads);
        return display().tells_changes();
    };
    // Whether a change descriptor becomes readable within `patience`.
    const auto told = [&](std::chrono::milliseconds patience) {
        std::vector<pollfd> watched;
        for (const int fd : display().change_descriptors()) {
            watched.push_back({fd, POLLIN, 0});
        }
        return poll(watched.data(), watched.size(), static_cast<int>(patience.count())) > 0;
    };
    const auto move_pointer = [](core::Point to) {
        xcb_test_fake_input(server().connection(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, server().root(),
                            static_cast<std::int16_t>(to.x), static_cast<std::int16_t>(to.y), 0);
        sync(server().connection());
    };
    // Ticks at the rate until the display tells changes, as the window does.
    const auto rest = [&] {
        return wait_until([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return tick();
        });
    };
    move_pointer({45, 30});
    ASSERT_TRUE(rest());
    EXPECT_EQ(display().change_descriptors().size(), 3U);
    EXPECT_FALSE(told(std::chrono::milliseconds(200))) << "something came in at rest";

    move_pointer({46, 31});
    EXPECT_TRUE(told(std::chrono::seconds(5))) << "a move";
    EXPECT_FALSE(tick()) << "the pointer moves";
    ASSERT_TRUE(rest());
    EXPECT_EQ(at[0], (core::Point{46, 31}));

    {
        const BlackArea under_the_pointer(server(), {46, 31, 1, 1});
        EXPECT_TRUE(told(std::chrono::seconds(5))) << "drawing under the pointer";
        ASSERT_TRUE(rest());
        EXPECT_EQ(reads[0], colorref(kBlack));
    }
    EXPECT_TRUE(told(std::chrono::seconds(5))) << "the pattern back";
    ASSERT_TRUE(rest());
    EXPECT_EQ(reads[0], colorref(kind().expected(46, 31)));

    // Drawing elsewhere may wake a tick, which captures nothing.
    {
        const BlackArea elsewhere(server(), {150, 120, 10, 10});
        (void)told(std::chrono::seconds(1));
        EXPECT_TRUE(tick());
        EXPECT_TRUE(bitmap->unchanged_by_last_capture());
    }
}

// A new bitmap is always filled, also one that takes the memory of an old one of the same size.
TEST_P(X11DisplayTest, FillsEveryNewBitmap)
{
    for (int round = 0; round < 3; ++round) {
        auto bitmap = display().create_capture_bitmap(8, 8);
        (void)display().cursor_pos();
        display().capture(*bitmap, {5, 5});
        EXPECT_FALSE(bitmap->unchanged_by_last_capture());
        EXPECT_EQ(bitmap->pixels()[0], kind().expected(5, 5)) << "round " << round;
    }
}

// The caption goes out with the next capture, as WM_NAME and _NET_WM_NAME, only for a real window.
// ASCII goes into WM_NAME as a plain string, other text (the measurement's Δ) as UTF-8 marked so.
TEST_P(X11DisplayTest, SetsACaptionWithItsNextCapture)
{
    xcb_connection_t* c = server().connection();
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, server().root(), 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    sync(c);
    const auto bitmap = display().create_capture_bitmap(4, 4);
    // Its value and the name of its type.
    const auto property = [&](const char* name) {
        const auto reply =
            take_reply(xcb_get_property_reply, c,
                       xcb_get_property(c, 0, window, intern_atom(c, name), XCB_ATOM_ANY, 0, 64));
        const auto type_name = take_reply(xcb_get_atom_name_reply, c, xcb_get_atom_name(c, reply->type));
        return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                           static_cast<std::size_t>(xcb_get_property_value_length(reply.get()))) +
               " " +
               std::string(xcb_get_atom_name_name(type_name.get()),
                           static_cast<std::size_t>(xcb_get_atom_name_name_length(type_name.get())));
    };

    EXPECT_TRUE(display().show_caption(window, "X:12 Y:345"));
    EXPECT_FALSE(display().show_caption(0, "X:1 Y:2"));
    display().capture(*bitmap, {0, 0});
    (void)display().cursor_pos();
    EXPECT_EQ(property("WM_NAME"), "X:12 Y:345 STRING");
    EXPECT_EQ(property("_NET_WM_NAME"), "X:12 Y:345 UTF8_STRING");

    EXPECT_TRUE(display().show_caption(window, "X:1 Y:2  \xce\x94 3,-4  5.0"));
    display().capture(*bitmap, {1, 1});
    (void)display().cursor_pos();
    EXPECT_EQ(property("WM_NAME"), "X:1 Y:2  \xce\x94 3,-4  5.0 UTF8_STRING");
    EXPECT_EQ(property("_NET_WM_NAME"), "X:1 Y:2  \xce\x94 3,-4  5.0 UTF8_STRING");
    xcb_destroy_window(c, window);
    sync(c);
}

// The owner of a window is told of the changes of its state and frame by the display, as its
// pointer queries take them in, and of no other property.
TEST_P(X11DisplayTest, RelaysTheWindowStateAndFrameToTheWindowsOwner)
{
    const XcbConnection owner = connect(server().display_name());
    const auto make_window = [&] {
        const xcb_window_t window = xcb_generate_id(owner.get());
        xcb_create_window(owner.get(), XCB_COPY_FROM_PARENT, window, server().root(), 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        sync(owner.get());
        return window;
    };
    // What the owner was sent since the last call: the names of the properties.
    const auto told = [&] {
        sync(owner.get());
        std::vector<std::string> names;
        while (const XcbPtr<xcb_generic_event_t> event{xcb_poll_for_event(owner.get())}) {
            if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) {
                continue;
            }
            EXPECT_NE(event->response_type & 0x80, 0) << "sent by the display";
            const auto& notify = *reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
            const auto name =
                take_reply(xcb_get_atom_name_reply, owner.get(), xcb_get_atom_name(owner.get(), notify.atom));
            names.emplace_back(xcb_get_atom_name_name(name.get()),
                               static_cast<std::size_t>(xcb_get_atom_name_name_length(name.get())));
        }
        return names;
    };
    // As a window manager would, on a connection of its own.
    xcb_connection_t* manager = server().connection();
    const auto set = [&](xcb_window_t window, const char* property) {
        const std::uint32_t value = 1;
        xcb_change_property(manager, XCB_PROP_MODE_REPLACE, window, intern_atom(manager, property),
                            XCB_ATOM_CARDINAL, 32, 1, &value);
    };
    // Changes `property` of `window`, then another relayed property of the `relayed` window as a
    // marker, and gives what the owner is told of before the marker, as the display's queries take
    // the changes in.
    const auto told_of_change = [&](xcb_window_t window, const char* property, xcb_window_t relayed) {
        const std::string marker = std::string_view(property) == "WM_STATE" ? "_NET_WM_STATE" : "WM_STATE";
        set(window, property);
        set(relayed, marker.c_str());
        sync(manager);
        std::vector<std::string> names;
        const bool marked = wait_until([&] {
            (void)display().cursor_pos();
            for (std::string& name : told()) {
                if (name == marker) {
                    return true;
                }
                names.push_back(std::move(name));
            }
            return false;
        });
        EXPECT_TRUE(marked) << "the marker " << marker << " was relayed";
        return names;
    };

    const xcb_window_t window = make_window();
    EXPECT_FALSE(display().relay_window_changes(0));
    EXPECT_FALSE(display().relay_window_changes(window + 1000)) << "no such window";
    ASSERT_TRUE(display().relay_window_changes(window));
    struct Case {
        const char* property;
        bool relayed;
    };
    constexpr Case kCases[] = {
        {"WM_STATE", true}, {"_NET_WM_STATE", true},         {"_NET_FRAME_EXTENTS", true},
        {"WM_NAME", false}, {"_NET_WM_VISIBLE_NAME", false},
    };
    for (const auto& [property, relayed] : kCases) {
        EXPECT_EQ(told_of_change(window, property, window),
                  relayed ? std::vector<std::string>{property} : std::vector<std::string>{})
            << property;
    }

    // A new native window takes the place of the old one.
    const xcb_window_t successor = make_window();
    ASSERT_TRUE(display().relay_window_changes(successor));
    EXPECT_TRUE(told_of_change(window, "_NET_WM_STATE", successor).empty());
    EXPECT_EQ(told_of_change(successor, "_NET_WM_STATE", successor),
              std::vector<std::string>{"_NET_WM_STATE"});
    xcb_destroy_window(owner.get(), successor);
    xcb_destroy_window(owner.get(), window);
    sync(owner.get());
    (void)display().cursor_pos();
}

TEST_P(X11DisplayTest, BitmapsMayOutliveTheirDisplay)
{
    auto own_display = std::make_unique<X11Display>(server().display_name());
    const auto bitmap = own_display->create_capture_bitmap(8, 8);
    own_display->capture(*bitmap, {5, 5});
    own_display.reset();
    EXPECT_EQ(bitmap->pixels()[0], kind().expected(5, 5));
}

// A view pixel holds the screen pixel it shows: exactly, where the screen's channels have no bits
// below the top 8 that a capture keeps, and otherwise with those bits zero.
TEST_P(X11DisplayTest, ShowsTheViewInItsWindowWithTheScreensOwnValues)
{
    constexpr int kWidth = 64;
    constexpr int kHeight = 48;
    constexpr xcb_rectangle_t kWindowArea{W - kWidth, H - kHeight, kWidth, kHeight};
    constexpr xcb_rectangle_t kShown{10, 20, kWidth, kHeight};
    const TestWindow window(server(), kWindowArea);
    const bool presents = kind().shm && kind().depth != 16;
    EXPECT_EQ(display().presents_in_windows(), presents);

    const auto capture = display().create_capture_bitmap(kWidth, kHeight);
    display().capture(*capture, {kShown.x, kShown.y});
    const auto view = display().create_view_bitmap(window.id(), kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        std::copy_n(capture->pixels() + y * capture->stride(), kWidth, view->pixels() + y * view->stride());
    }
    ASSERT_EQ(view->present(), presents);
    if (!presents) {
        return;
    }
    // A round trip on the display's own connection: the put went out before it.
    (void)display().get_pixel({0, 0});

    xcb_connection_t* c = server().connection();
    const std::uint32_t channels = kind().depth == 30 ? 0x3FFFFFFFu : 0xFFFFFFu;
    const std::uint32_t kept = kind().depth == 30 ? 0x3FCFF3FCu : 0xFFFFFFu;
    const std::vector<std::uint32_t> shown = server_pixels(c, window.id(), {0, 0, kWidth, kHeight});
    const std::vector<std::uint32_t> screen = server_pixels(c, server().root(), kShown);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const auto at = static_cast<std::size_t>(y * kWidth + x);
            ASSERT_EQ(shown[at] & channels, screen[at] & kept) << "at " << x << ", " << y;
        }
    }
}

// A put that the server takes late still shows the pixels it was given: writing the view again
// waits until the server has taken them. Another client holds the server meanwhile, so the put
// waits in its queue for as long as it likes.
TEST_P(X11DisplayTest, WritingTheViewAgainWaitsUntilTheServerHasTakenTheLastPut)
{
    if (!kind().shm || kind().depth != 24) {
        GTEST_SKIP() << "the view is written in place only into a segment in the window's own format";
    }
    constexpr int kWidth = 32;
    constexpr int kHeight = 24;
    constexpr std::uint32_t kShown = 0x336699;
    constexpr std::uint32_t kNext = 0xCC0000;
    const TestWindow window(server(), {W - kWidth, H - kHeight, kWidth, kHeight});
    const auto view = display().create_view_bitmap(window.id(), kWidth, kHeight);
    const auto fill = [&](std::uint32_t pixel) {
        for (int y = 0; y < kHeight; ++y) {
            std::fill_n(view->pixels() + y * view->stride(), kWidth, pixel);
        }
    };
    fill(kShown);

    xcb_connection_t* holder = server().connection();
    xcb_grab_server(holder);
    sync(holder);
    ASSERT_TRUE(view->present());
    // Only a thread can let the server go while this one waits; it gives the write every chance
    // to come first, which only a view that does not wait would take.
    std::thread release([holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        xcb_ungrab_server(holder);
        xcb_flush(holder);
    });
    view->wait_until_taken();
    fill(kNext);
    release.join();

    const std::vector<std::uint32_t> shown = server_pixels(holder, window.id(), {0, 0, kWidth, kHeight});
    for (std::size_t at = 0; at < shown.size(); ++at) {
        ASSERT_EQ(shown[at] & 0xFFFFFFu, kShown) << "at " << at % kWidth << ", " << at / kWidth;
    }
}

std::string kind_name(const testing::TestParamInfo<ServerKind>& info)
{
    return info.param.name;
}

// Each kind is its own suite, so that only one server runs at a time.
INSTANTIATE_TEST_SUITE_P(Depth24Shm, X11DisplayTest, testing::Values(ServerKind{"Depth24Shm", 24, true}),
                         kind_name);
INSTANTIATE_TEST_SUITE_P(Depth24GetImage, X11DisplayTest,
                         testing::Values(ServerKind{"Depth24GetImage", 24, false}), kind_name);
INSTANTIATE_TEST_SUITE_P(Depth30Shm, X11DisplayTest, testing::Values(ServerKind{"Depth30Shm", 30, true}),
                         kind_name);
INSTANTIATE_TEST_SUITE_P(Depth16Shm, X11DisplayTest, testing::Values(ServerKind{"Depth16Shm", 16, true}),
                         kind_name);

// Covers the screen of `root` with an override-redirect window showing `pixel` (in the screen's
// own format, 16 or 32 bits a pixel) and waits until the server has painted it.
void cover_screen(xcb_connection_t* c, xcb_window_t root, int width, int height, int depth,
                  std::uint32_t (*pixel)(int x, int y))
{
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t override_redirect = 1;
    xcb_create_window(c, static_cast<std::uint8_t>(depth), window, root, 0, 0,
                      static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
                      &override_redirect);
    xcb_map_window(c, window);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, window, 0, nullptr);
    const int bytes = depth == 16 ? 2 : 4;
    std::vector<std::uint8_t> row;
    for (int y = 0; y < height; ++y) {
        row.clear();
        for (int x = 0; x < width; ++x) {
            for (int byte = 0; byte < bytes; ++byte) {
                row.push_back(static_cast<std::uint8_t>(pixel(x, y) >> (8 * byte)));
            }
        }
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, static_cast<std::uint16_t>(width), 1, 0,
                      static_cast<std::int16_t>(y), 0, static_cast<std::uint8_t>(depth),
                      static_cast<std::uint32_t>(row.size()), row.data());
    }
    xcb_free_gc(c, gc);
    sync(c);
}

// What the second screen shows: at every point something else than the first screen shows there.
std::uint32_t second_rgb(int x, int y)
{
    return pattern_rgb(x, y) ^ 0xFFFFFFu;
}

std::uint32_t second_565(int x, int y)
{
    return static_cast<std::uint16_t>(pattern_565(x, y) ^ 0xFFFFu);
}

struct SecondScreen {
    const char* name;
    int depth;
    bool readable;
};

void PrintTo(const SecondScreen& screen, std::ostream* out)
{
    *out << screen.name;
}

class X11DisplayScreensTest : public ::testing::TestWithParam<SecondScreen> {};

// On a server with two X screens, the pointer query says which screen the pointer is on: captures,
// reads and pointer moves go there, in that screen's coordinates. A screen whose pixels cannot be
// read is said to be so, and gives black and no colour, never the other screen's pixels.
TEST_P(X11DisplayScreensTest, FollowThePointerToTheScreenItIsOn)
{
    constexpr int kSecondWidth = 200;
    constexpr int kSecondHeight = 150;
    const SecondScreen& second = GetParam();
    const XvfbSession session(
        {.width = W, .height = H, .second_screen = {{kSecondWidth, kSecondHeight, second.depth}}});
    const XcbConnection test = connect(session.display_name());
    xcb_connection_t* c = test.get();
    std::vector<xcb_window_t> roots;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem > 0; xcb_screen_next(&it)) {
        roots.push_back(it.data->root);
    }
    ASSERT_EQ(roots.size(), 2U);
    cover_screen(c, roots[0], W, H, 24, pattern_rgb);
    if (second.readable) {
        cover_screen(c, roots[1], kSecondWidth, kSecondHeight, second.depth,
                     second.depth == 16 ? second_565 : second_rgb);
    }
    const auto second_shows = [&](int x, int y) {
        return second.depth == 16 ? widen_565(static_cast<std::uint16_t>(second_565(x, y)))
                                  : kBlack | second_rgb(x, y);
    };
    const auto warp = [&](xcb_window_t root, core::Point to) {
        xcb_warp_pointer(c, XCB_NONE, root, 0, 0, 0, 0, static_cast<std::int16_t>(to.x),
                         static_cast<std::int16_t>(to.y));
        sync(c);
    };

    X11Display display(session.display_name());
    const auto bitmap = display.create_capture_bitmap(8, 6);
    const core::Point origin{10, 20};
    const core::Point at{17, 23};
    // What the display finds with the pointer at `at`, against what the screen `shows`.
    const auto expect_finds = [&](const char* where, bool readable, const auto& shows) {
        SCOPED_TRACE(where);
        const core::ColorRef there = readable ? colorref(shows(at.x, at.y)) : core::kNoColor;
        // The same place on either screen: the colour tells which one the display found.
        ASSERT_TRUE(wait_until([&] { return display.cursor_pos() == at && display.get_pixel(at) == there; }));
        EXPECT_EQ(display.pointer_screen_readable(), readable);
        std::array<core::ColorRef, 1> colour{};
        display.capture_and_read(*bitmap, origin, std::array{at}, colour);
        EXPECT_EQ(colour[0], there);
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 8; ++x) {
                ASSERT_EQ(bitmap->pixels()[y * 8 + x], readable ? shows(origin.x + x, origin.y + y) : kBlack)
                    << "at " << x << ", " << y;
            }
        }
    };
    const auto first_shows = [](int x, int y) { return kBlack | pattern_rgb(x, y); };

    warp(roots[0], at);
    expect_finds("first screen", true, first_shows);
    warp(roots[1], at);
    expect_finds("second screen", second.readable, second_shows);
    EXPECT_EQ(display.get_pixel(at), second.readable ? colorref(second_shows(at.x, at.y)) : core::kNoColor);

    // A pointer moved by the program stays on the screen it is on, within that screen's edges.
    display.set_cursor_pos({kSecondWidth + 50, 40});
    // The display's own round trip first: requests from two connections keep no order.
    EXPECT_EQ(display.cursor_pos(), (core::Point{kSecondWidth - 1, 40}));
    const auto pointer = take_reply(xcb_query_pointer_reply, c, xcb_query_pointer(c, roots[0]));
    ASSERT_TRUE(pointer);
    EXPECT_EQ(pointer->root, roots[1]);
    EXPECT_EQ((core::Point{pointer->root_x, pointer->root_y}), (core::Point{kSecondWidth - 1, 40}));

    warp(roots[0], at);
    expect_finds("first screen again", true, first_shows);
}

INSTANTIATE_TEST_SUITE_P(SecondScreens, X11DisplayScreensTest,
                         testing::Values(SecondScreen{"Depth24", 24, true}, SecondScreen{"Depth16", 16, true},
                                         SecondScreen{"Depth8PseudoColor", 8, false}),
                         [](const testing::TestParamInfo<SecondScreen>& info) {
                             return std::string(info.param.name);
                         });

// Sets an environment variable (or removes it, for nullopt) and puts the old value back.
class ScopedEnv final {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name)
    {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        set(value);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() { set(m_old); }

private:
    void set(const std::optional<std::string>& value) const
    {
        if (value) {
            setenv(m_name, value->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }

    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(OpenDisplay, ThrowsWhenThereIsNoDisplay)
{
    const std::optional<std::string> values[] = {std::nullopt, "", "no display here", ":bad"};
    for (const auto& value : values) {
        SCOPED_TRACE(value.value_or("(unset)"));
        const ScopedEnv display("DISPLAY", value);
        try {
            (void)open_display();
            ADD_FAILURE() << "no DisplayError";
        } catch (const DisplayError& error) {
            EXPECT_STREQ(error.what(), "no X display: set DISPLAY or run under xvfb-run");
        }
    }
}

// What the server may send every client unasked, or lack: after it the display follows the
// pointer, reads everything that came in, and at rest stops asking the server again. Without
// RECORD or DAMAGE it cannot tell changes, and ticks run at the rate.
struct ServerChange {
    const char* name;
    // Run against the server while the display is open; nullptr for none.
    const char* command;
    bool record = true;
    bool damage = true;
};

void PrintTo(const ServerChange& change, std::ostream* out)
{
    *out << change.name;
}

class X11DisplayServerChangeTest : public ::testing::TestWithParam<ServerChange> {};

TEST_P(X11DisplayServerChangeTest, FollowsThePointerAndLeavesNothingUnread)
{
    const XvfbSession session({.width = kScreenWidth,
                               .height = kScreenHeight,
                               .record = GetParam().record,
                               .damage = GetParam().damage});
    const XcbConnection connection = connect(session.display_name());
    xcb_connection_t* c = connection.get();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Without RECORD the server has no XTEST either: the pointer is warped.
    const auto move = [&](core::Point to) {
        xcb_warp_pointer(c, XCB_NONE, root, 0, 0, 0, 0, static_cast<std::int16_t>(to.x),
                         static_cast<std::int16_t>(to.y));
        sync(c);
    };
    const std::set<int> before = open_sockets();
    X11Display display(session.display_name());
    const auto follows = [&](core::Point to) {
        move(to);
        return wait_until([&] { return display.cursor_pos() == to; });
    };
    const auto asks_no_more = [&](core::Point at) {
        return wait_until([&] {
            return answers_while_held(c, std::chrono::milliseconds(100),
                                      [&] { return display.cursor_pos() == at; });
        });
    };
    ASSERT_TRUE(follows({10, 20}));
    if (GetParam().record) {
        ASSERT_TRUE(asks_no_more({10, 20}));
    }
    if (GetParam().command != nullptr) {
        ASSERT_EQ(std::system(GetParam().command), 0) << GetParam().command;
    }
    EXPECT_TRUE(follows({60, 70}));
    if (GetParam().record) {
        EXPECT_TRUE(asks_no_more({60, 70})) << "the display asks at rest";
    }
    // Ticks need not run at the rate only where the server records motion and reports drawing.
    const auto bitmap = display.create_capture_bitmap(8, 8);
    bool tells = false;
    for (int tick = 0; tick < 20 && !tells; ++tick) {
        (void)display.cursor_pos();
        display.capture(*bitmap, {0, 0});
        tells = display.tells_changes();
    }
    EXPECT_EQ(tells, GetParam().record && GetParam().damage);
    while (const XcbPtr<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
    }
    (void)display.cursor_pos();
    EXPECT_EQ(sockets_with_unread_data(before), std::vector<int>{});
}

// $DISPLAY is the session's.
INSTANTIATE_TEST_SUITE_P(Changes, X11DisplayServerChangeTest,
                         testing::Values(ServerChange{"KeyboardMap", "xmodmap -e 'keycode 200 = F13'"},
                                         ServerChange{"PointerMap", "xmodmap -e 'pointer = 3 2 1'"},
                                         ServerChange{"XkbLayout", "setxkbmap de"},
                                         ServerChange{"NoRecord", nullptr, false},
                                         ServerChange{"NoDamage", nullptr, true, false}),
                         [](const testing::TestParamInfo<ServerChange>& info) {
                             return std::string(info.param.name);
                         });

// A recording the server refuses, at the start or later, is given up at once: its context is
// discarded and its connection closed, so that the server keeps no records for a reader that is gone.
class X11MotionRecordingTest : public ::testing::Test {
protected:
    X11MotionRecordingTest()
        : m_session({.width = 64, .height = 48}), m_observer(connect(m_session.display_name()))
    {
        X11RawConnection::Xcb control(xcb_connect(m_session.display_name().c_str(), nullptr), xcb_disconnect);
        xcb_connection_t* c = control.get();
        const auto record = take_reply(xcb_query_extension_reply, c, xcb_query_extension(c, 6, "RECORD"));
        m_opcode = record->major_opcode;
        m_context = xcb_generate_id(c);
        m_own_client = xcb_get_setup(c)->resource_id_base;
        m_control = std::make_unique<X11RawConnection>(std::move(control));
    }

    // Whether the server still has `m_context`, asked on a connection of the test's own.
    [[nodiscard]] bool context_exists() const
    {
        struct {
            std::uint8_t major_opcode;
            std::uint8_t minor_opcode;
            std::uint16_t length;
            std::uint32_t context;
        } get_context{m_opcode, 4, 2, m_context};
        xcb_connection_t* c = m_observer.get();
        xcb_protocol_request_t request{1, nullptr, m_opcode, 0};
        // XCB needs two parts of its own before the request's.
        std::array<iovec, 3> parts{};
        parts[2].iov_base = &get_context;
        parts[2].iov_len = sizeof get_context;
        const auto sequence = xcb_send_request(c, 0, &parts[2], &request);
        xcb_generic_error_t* error = nullptr;
        XcbPtr<void> reply(xcb_wait_for_reply(c, sequence, &error));
        const XcbPtr<xcb_generic_error_t> owned(error);
        return reply != nullptr;
    }

    XvfbSession m_session;
    XcbConnection m_observer;
    std::unique_ptr<X11RawConnection> m_control;
    std::uint8_t m_opcode = 0;
    std::uint32_t m_context = 0;
    std::uint32_t m_own_client = 0;
};

TEST_F(X11MotionRecordingTest, RefusedAtTheStartLeavesNoConnection)
{
    // A client that does not exist: the server refuses the context.
    (void)X11MotionRecording::create_context(*m_control, m_opcode, m_context, 0x1F000000);
    m_control->flush();
    const std::set<int> before = open_sockets();
    EXPECT_THROW(X11MotionRecording(m_session.display_name().c_str(), *m_control, m_opcode, m_context),
                 DisplayError);
    EXPECT_EQ(open_sockets(), before);
    EXPECT_TRUE(wait_until([&] { return !context_exists(); }));
}

TEST_F(X11MotionRecordingTest, RefusedLaterIsGivenUpAtOnce)
{
    (void)X11MotionRecording::create_context(*m_control, m_opcode, m_context, m_own_client);
    m_control->flush();
    ASSERT_TRUE(wait_until([&] { return context_exists(); }));
    const std::set<int> before = open_sockets();
    X11MotionRecording recording(m_session.display_name().c_str(), *m_control, m_opcode, m_context);
    ASSERT_TRUE(recording.recording());
    recording.pause();
    // The context goes while the recording is paused: starting it again is refused.
    struct {
        std::uint8_t major_opcode;
        std::uint8_t minor_opcode;
        std::uint16_t length;
        std::uint32_t context;
    } free_context{m_opcode, 7, 2, m_context};
    m_control->write(&free_context, sizeof free_context);
    m_control->flush();
    ASSERT_TRUE(wait_until([&] { return !context_exists(); }));
    EXPECT_TRUE(wait_until([&] {
        (void)recording.take();
        recording.resume();
        return !recording.alive();
    }));
    EXPECT_EQ(recording.descriptor(), -1);
    EXPECT_EQ(open_sockets(), before);
}

TEST_F(X11MotionRecordingTest, PassesOverEventsForEveryClientAndEndsWithTheContext)
{
    (void)X11MotionRecording::create_context(*m_control, m_opcode, m_context, m_own_client);
    m_control->flush();
    ASSERT_TRUE(wait_until([&] { return context_exists(); }));
    {
        X11MotionRecording recording(m_session.display_name().c_str(), *m_control, m_opcode, m_context);
        ASSERT_EQ(std::system("xmodmap -e 'pointer = 3 2 1'"), 0);
        xcb_connection_t* c = m_observer.get();
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        xcb_warp_pointer(c, XCB_NONE, root, 0, 0, 0, 0, 12, 34);
        sync(c);
        std::optional<X11MotionRecording::Move> moved;
        EXPECT_TRUE(wait_until([&] {
            moved = recording.take().last_move;
            return moved.has_value() || !recording.alive();
        }));
        EXPECT_TRUE(recording.recording());
        ASSERT_TRUE(moved);
        EXPECT_EQ(moved->at, (core::Point{12, 34}));
        EXPECT_TRUE(context_exists());
    }
    EXPECT_TRUE(wait_until([&] { return !context_exists(); }));
}

TEST(X11Display, GivesBlackAndNoColorOnceTheServerIsGone)
{
    auto session = std::make_unique<XvfbSession>(XvfbSession::Options{.width = 64, .height = 48});
    X11Display display(session->display_name());
    const auto bitmap = display.create_capture_bitmap(4, 4);
    const core::Point pointer = display.cursor_pos();
    session.reset();

    display.capture(*bitmap, {0, 0});
    EXPECT_TRUE(
        std::all_of(bitmap->pixels(), bitmap->pixels() + 16, [](std::uint32_t p) { return p == kBlack; }));
    EXPECT_EQ(display.get_pixel({1, 1}), core::kNoColor);
    EXPECT_EQ(display.cursor_pos(), pointer);
    EXPECT_NO_THROW((void)display.create_capture_bitmap(4, 4));
}

TEST(XvfbSession, ExportsItsDisplayAndStopsTheServerAtTheEnd)
{
    const ScopedEnv outer("DISPLAY", ":4242");
    std::string name;
    {
        const XvfbSession session({.width = 64, .height = 48});
        name = session.display_name();
        EXPECT_EQ(std::getenv("DISPLAY"), name);
        const auto opened = open_display();
        EXPECT_EQ(opened->bits_per_pixel(), 32);
    }
    EXPECT_STREQ(std::getenv("DISPLAY"), ":4242");
    XcbConnection gone(xcb_connect(name.c_str(), nullptr));
    EXPECT_NE(xcb_connection_has_error(gone.get()), 0);
}

}  // namespace
}  // namespace vistrel::platform
