#include "platform/window_services.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/xcb_reply.h"
#include "tests/support/xvfb_session.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vistrel::platform {
namespace {

struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

// The property changes Qt's connection is told of, in the order Qt handles them.
class PropertyChangesSeen final : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* /*result*/) override
    {
        if (type == "xcb_generic_event_t") {
            const auto* event = static_cast<const xcb_generic_event_t*>(message);
            if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
                const auto* notify = static_cast<const xcb_property_notify_event_t*>(message);
                seen.emplace_back(notify->window, notify->atom);
            }
        }
        return false;
    }
    [[nodiscard]] bool saw(xcb_window_t window, xcb_atom_t atom) const
    {
        return std::ranges::find(seen, std::pair{window, atom}) != seen.end();
    }

    std::vector<std::pair<xcb_window_t, xcb_atom_t>> seen;
};

bool wait_until(const std::function<bool()>& done)
{
    const QDeadlineTimer deadline(10'000);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Qt is told of no property change of the main window once the display relays what Qt needs,
// however the window's flags change later; what the display relays still reaches it.
TEST(X11WindowServices, LeaveQtOutOfPropertyChangesTheDisplayRelays)
{
    const test::XvfbSession session({.width = 320, .height = 240});
    // Qt may write its own settings; never into the user's.
    const QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    qputenv("QT_QPA_PLATFORM", "xcb");
    int argc = 1;
    char name[] = "x11_window_services_tests";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    PropertyChangesSeen qt;
    application.installNativeEventFilter(&qt);
    QWidget window;
    window.resize(120, 90);
    window.show();
    ASSERT_TRUE(
        wait_until([&] { return window.windowHandle() != nullptr && window.windowHandle()->isExposed(); }));
    const auto id = static_cast<xcb_window_t>(window.winId());

    const std::unique_ptr<xcb_connection_t, Disconnect> other(
        xcb_connect(session.display_name().c_str(), nullptr));
    xcb_connection_t* c = other.get();
    ASSERT_EQ(xcb_connection_has_error(c), 0);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t property = intern_atom(c, "VISTREL_TEST_PROPERTY");
    const xcb_atom_t marker = intern_atom(c, "VISTREL_TEST_MARKER");
    const auto change = [&](xcb_window_t on, xcb_atom_t atom) {
        const std::uint32_t value = 1;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, on, atom, XCB_ATOM_CARDINAL, 32, 1, &value);
    };
    // A change on the window, then one on the root window, which Qt watches: the server tells a
    // client of its events in order, so once Qt has the second it would have had the first.
    const auto qt_told_of_a_change = [&](const char* when) {
        SCOPED_TRACE(when);
        qt.seen.clear();
        change(id, property);
        change(root, marker);
        xcb_flush(c);
        EXPECT_TRUE(wait_until([&] { return qt.saw(root, marker); }));
        return qt.saw(id, property);
    };
    ASSERT_TRUE(qt_told_of_a_change("before")) << "the test would prove nothing";

    X11Display display(session.display_name());
    ASSERT_TRUE(display.relay_window_changes(id));
    const auto services = make_window_services();
    services->stop_property_notifications(window);
    EXPECT_FALSE(qt_told_of_a_change("stopped"));
    services->set_border(window, false);
    EXPECT_FALSE(qt_told_of_a_change("after hiding the border"));
    services->set_border(window, true);
    services->set_topmost(window, true);
    EXPECT_FALSE(qt_told_of_a_change("after showing the border and staying on top"));

    const xcb_atom_t state = intern_atom(c, "_NET_WM_STATE");
    qt.seen.clear();
    change(id, state);
    XcbPtr<xcb_get_input_focus_reply_t> synced(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    // As ticks do, until one has taken the change in.
    EXPECT_TRUE(wait_until([&] {
        (void)display.cursor_pos();
        return qt.saw(id, state);
    })) << "relayed by the display";
}

// The frame's margins whenever the window moves, as the window sees them then.
class MarginsOnMove final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Move) {
            const auto& window = static_cast<const QWidget&>(*watched);
            seen.push_back({window.windowHandle()->screen()->name(), frame_margins(window)});
        }
        return false;
    }

    struct Seen {
        QString screen;
        QMargins margins;
    };
    std::vector<Seen> seen;
};

// Margins in Qt's pixels of the screen the window is now on, also in the moment after the window
// manager moved it to a screen of another scale, when Qt has taken the new position but still
// converts with the scale of the screen it came from: Qt's own margins are rounded to that screen's
// pixels then.
TEST(X11WindowServices, FrameMarginsFollowAMoveToAScreenOfAnotherScale)
{
    const test::XvfbSession session({.width = 2048, .height = 768});
    const std::unique_ptr<xcb_connection_t, Disconnect> other(
        xcb_connect(session.display_name().c_str(), nullptr));
    xcb_connection_t* c = other.get();
    ASSERT_EQ(xcb_connection_has_error(c), 0);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Monitor A at scale 1 and B at 2, side by side; in the part of a window manager, this
    // connection sets the frame's margins on the window as openbox does (left 1, right 1, top 20,
    // bottom 5) and moves it.
    ASSERT_EQ(std::system("xrandr --setmonitor A 1024/270x768/200+0+0 screen "
                          "--setmonitor B 1024/270x768/200+1024+0 none"),
              0);
    const xcb_atom_t frame_extents = intern_atom(c, "_NET_FRAME_EXTENTS");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, intern_atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 32,
                        1, &frame_extents);
    XcbPtr<xcb_get_input_focus_reply_t> synced(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    const QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_SCREEN_SCALE_FACTORS", "A=1;B=2");
    int argc = 1;
    char name[] = "x11_window_services_tests";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    QWidget window;
    window.setGeometry(1124, 100, 120, 90);
    window.show();
    ASSERT_TRUE(
        wait_until([&] { return window.windowHandle() != nullptr && window.windowHandle()->isExposed(); }));
    ASSERT_EQ(window.windowHandle()->screen()->name(), "B");
    const auto id = static_cast<xcb_window_t>(window.winId());
    const std::uint32_t sides[] = {1, 1, 20, 5};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, frame_extents, XCB_ATOM_CARDINAL, 32, 4, sides);
    xcb_flush(c);
    // Half pixels at scale 2, which Qt rounds.
    ASSERT_TRUE(wait_until([&] { return frame_margins(window) == QMargins(1, 10, 1, 3); }))
        << "Qt took no margins from the window: the test would prove nothing";

    MarginsOnMove moves;
    window.installEventFilter(&moves);
    const std::uint32_t position[] = {101, 157};
    xcb_configure_window(c, id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
    xcb_flush(c);
    ASSERT_TRUE(wait_until([&] { return window.windowHandle()->screen()->name() == "A"; }));
    ASSERT_FALSE(moves.seen.empty());
    for (const MarginsOnMove::Seen& seen : moves.seen) {
        SCOPED_TRACE(seen.screen.toStdString());
        EXPECT_EQ(seen.margins, QMargins(1, 20, 1, 5));
    }
    EXPECT_EQ(frame_margins(window), QMargins(1, 20, 1, 5));
}

}  // namespace
}  // namespace vistrel::platform
