/*
 * Tests the program's message boxes: the wording of error texts, the box that follows an exception
 * leaving a guarded handler or an event, and the plain box of ShowMessage. An open box runs its
 * own event loop and holds up its caller, so the tests work through timers. run_until_box_closed
 * starts the action and waits for its end, while a BoxWatcher copies what the box shows into a
 * SeenBox and closes it; the checks read that copy afterwards.
 */
#include "platform/application.h"
#include "platform/formats/ini_file.h"
#include "platform/guarded.h"
#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace vistrel::platform {
namespace {

// The last byte decides, compared with '.' (0x2E). '/' is 0x2F, just above, and gets a full stop;
// '-' is 0x2D, just below, and gets none. The é ends in byte 0xA9, which must count as above
// although a signed char would make it negative. An empty message stays empty.
TEST(ErrorBoxText, AddsAFullStopOnlyAfterCharactersAboveIt)
{
    const struct {
        std::string_view message;
        std::string_view expected;
    } cases[] = {
        {"", ""},
        {"Unable to write to /opt/vistrel/vistrel.ini", "Unable to write to /opt/vistrel/vistrel.ini."},
        {"Stream write error", "Stream write error."},
        {"Error 42", "Error 42."},
        {"Really?", "Really?."},
        {"Reason:", "Reason:."},
        {"/tmp/", "/tmp/."},
        {"caf\xC3\xA9", "caf\xC3\xA9."},
        {"Done.", "Done."},
        {"Trailing space ", "Trailing space "},
        {"Stop!", "Stop!"},
        {"(see above)", "(see above)"},
        {"first,", "first,"},
        {"two lines\n", "two lines\n"},
        {"a-", "a-"},
    };
    for (const auto& [message, expected] : cases) {
        EXPECT_EQ(error_box_text(message), expected) << '"' << message << '"';
    }
}

// What a message box showed before the test pressed one of its buttons.
struct SeenBox {
    // Also shows a box that came up twice for one failure.
    int count = 0;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat format = Qt::AutoText;
    Qt::WindowModality modality = Qt::NonModal;
    QList<QAbstractButton*>::size_type buttons = 0;
    bool ok_is_default = false;
    QPoint centre;
};

// Watches from a timer for modal message boxes, records each one and closes it with `close`.
// The timer firing at all while a box runs its own loop shows that timers go on meanwhile.
class BoxWatcher final {
public:
    explicit BoxWatcher(std::function<void(QMessageBox&)> close) : m_close(std::move(close))
    {
        // Capturing this is sound because the timer is a member: the connection ends with the
        // watcher.
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start(10);
    }

    [[nodiscard]] const SeenBox& seen() const { return m_seen; }

private:
    void poll()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Skips a box that is not on the screen yet, or no longer, so that it is neither recorded
        // too early nor counted again.
        if (box == nullptr || !box->isVisible()) {
            return;
        }
        ++m_seen.count;
        m_seen.title = box->windowTitle();
        m_seen.text = box->text();
        m_seen.icon = box->icon();
        m_seen.format = box->textFormat();
        m_seen.modality = box->windowModality();
        m_seen.buttons = box->buttons().size();
        m_seen.ok_is_default = box->defaultButton() == box->button(QMessageBox::Ok);
        m_seen.centre = box->frameGeometry().center();
        // Comes last, since everything must be copied while the box is still open.
        m_close(*box);
    }

    std::function<void(QMessageBox&)> m_close;
    QTimer m_timer;
    SeenBox m_seen;
};

void press_ok(QMessageBox& box)
{
    box.button(QMessageBox::Ok)->click();
}

// Runs `action` from the event loop and returns true once a box has shown and closed and the
// loop goes on; gives up after a few seconds, so that a box nobody closes fails the test instead
// of hanging it.
bool run_until_box_closed(const std::function<void()>& action, const BoxWatcher& watcher)
{
    QEventLoop loop;
    bool closed = false;
    // Started from the loop, not called directly: the action returns only when its box is closed,
    // and the timers that close it must be set up first.
    QTimer::singleShot(0, action);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Without the count, the first poll could end the wait before any box had appeared.
        if (watcher.seen().count > 0 && QApplication::activeModalWidget() == nullptr) {
            closed = true;
            loop.quit();
        }
    });
    poll.start(10);
    // The box is closed before quitting, since this loop cannot return while the box's own loop
    // runs inside it. closed then stays false. Passing &loop as context drops the timer with the
    // loop, so a late shot cannot reach a destroyed object.
    QTimer::singleShot(5000, &loop, [&loop] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modal->close();
        }
        loop.quit();
    });
    loop.exec();
    return closed;
}

// Throws from inside Qt's event delivery, for one event type only; other events are handled as
// usual.
class ThrowsOnCustomEvent final : public QObject {
public:
    static constexpr QEvent::Type type = QEvent::User;

    bool event(QEvent* event) override
    {
        if (event->type() == type) {
            throw std::runtime_error("Cannot open clipboard");
        }
        return QObject::event(event);
    }
};

TEST(ErrorBox, ShowsWhatLeavesAHandlerOrAnEventAndTheLoopGoesOn)
{
    // Declared before the cases, whose lambdas hold it by reference.
    ThrowsOnCustomEvent receiver;
    const struct {
        const char* name;
        std::function<void()> fail;
        QString expected;
    } cases[] = {
        {"guarded handler",
         [] { guarded([] { throw IniWriteError("Unable to write to /opt/vistrel/vistrel.ini"); }); },
         "Unable to write to /opt/vistrel/vistrel.ini."},
        {"guarded handler, not a std::exception", [] { guarded([] { throw 42; }); }, "Unexpected error."},
        {"event handler",
         [&receiver] {
             QEvent event(ThrowsOnCustomEvent::type);
             QCoreApplication::sendEvent(&receiver, &event);
         },
         "Cannot open clipboard."},
        {"posted event",
         [&receiver] {
             // The event queue takes ownership of a posted event.
             QCoreApplication::postEvent(&receiver,
                                         std::make_unique<QEvent>(ThrowsOnCustomEvent::type).release());
         },
         "Cannot open clipboard."},
        {"message ending in a full stop", [] { guarded([] { throw std::runtime_error("Done."); }); },
         "Done."},
    };
    for (const auto& [name, fail, expected] : cases) {
        // A new watcher for each case, so that the count starts at 0 and an earlier box cannot
        // satisfy the wait.
        const BoxWatcher watcher(press_ok);
        EXPECT_TRUE(run_until_box_closed(fail, watcher)) << name;
        const SeenBox& seen = watcher.seen();
        EXPECT_EQ(seen.count, 1) << name;
        EXPECT_EQ(seen.text, expected) << name;
        EXPECT_EQ(seen.title, "Vistrel") << name;
        EXPECT_EQ(seen.icon, QMessageBox::Critical) << name;
        EXPECT_EQ(seen.buttons, 1) << name;
        EXPECT_EQ(seen.modality, Qt::ApplicationModal) << name;
    }
}

TEST(ShowMessage, PlainBoxCentredOnTheScreenThatEnterAndEscClose)
{
    // The box belongs to the screen, not to the active window away from its centre.
    QWidget active;
    active.setGeometry(10, 10, 120, 80);
    active.show();
    active.activateWindow();
    QApplication::processEvents();

    // Return and the keypad's Enter are different keys in Qt, so both are tried.
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        const BoxWatcher watcher([key](QMessageBox& box) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(&box, &press);
        });
        EXPECT_TRUE(run_until_box_closed(
            [] { ShowMessage("Vistrel 1.0\r\rSecond line\r\nThird <b>line</b>"); }, watcher))
            << key;
        const SeenBox& seen = watcher.seen();
        EXPECT_EQ(seen.count, 1) << key;
        // A lone \r and the pair \r\n each become one line break, so \r\r leaves an empty line.
        // The tags stay visible as typed.
        EXPECT_EQ(seen.text, "Vistrel 1.0\n\nSecond line\nThird <b>line</b>") << key;
        EXPECT_EQ(seen.format, Qt::PlainText) << key;
        EXPECT_EQ(seen.title, "Vistrel") << key;
        EXPECT_EQ(seen.icon, QMessageBox::NoIcon) << key;
        EXPECT_EQ(seen.buttons, 1) << key;
        EXPECT_TRUE(seen.ok_is_default) << key;
        const QPoint screen_centre = QGuiApplication::primaryScreen()->availableGeometry().center();
        // One pixel is allowed because QRect rounds its centre to whole pixels, so an even width
        // or height can shift it.
        EXPECT_LE((seen.centre - screen_centre).manhattanLength(), 1) << key;
    }
}

}  // namespace
}  // namespace vistrel::platform
