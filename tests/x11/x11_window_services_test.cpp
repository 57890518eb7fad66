#include "platform/window_services.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/xcb_reply.h"
#include "tests/support/xvfb_session.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>

#include <algorithm>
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
    (void)display.cursor_pos();
    EXPECT_TRUE(wait_until([&] { return qt.saw(id, state); })) << "relayed by the display";
}

}  // namespace
}  // namespace vistrel::platform
