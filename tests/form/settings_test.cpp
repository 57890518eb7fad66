/*
 * Checks how the window's options and bounds travel between vistrel.ini and the form. Most tests
 * write a file, activate a form with make_form(true), which reads it, and look at the menus, timer
 * and bounds; others change options, close the form or end the session, and read the file back.
 * Closing reports a failed write in a box and keeps the window, while a session end goes on
 * without one. Helpers answer modal boxes and run the event loop with a time limit, so no test
 * waits for a user. The settings file and the recorded window calls outlast a form, so loops reset
 * them where they matter.
 */
#include "tests/form/form_fixture.h"

#include "platform/session_end.h"
#include "ui/bevel.h"
#include "ui/view_image.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <unistd.h>

namespace vistrel::test {
namespace {

// The capitalised members give the outer bounds, which the file stores; Qt's own width() and
// height() leave out the window frame.
QRect bounds_of(const TForm1& form)
{
    return {form.Left(), form.Top(), form.Width(), form.Height()};
}

// Closes every modal box that opens while it lives and keeps the boxes' texts.
class ModalBoxes final {
public:
    ModalBoxes()
    {
        // A modal box may run its own event loop and hold up the code that opened it. Timer events
        // are still delivered in that loop, so polling can answer the box from inside. The
        // connection ends with m_poll, so the captured pointer is not used after this object is
        // gone.
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                m_texts.push_back(box->text());
                // Accepting hides the box, so the next poll does not find it and record its text
                // twice.
                box->accept();
            }
        });
        m_poll.start(5);
    }

    // Lets queued work run, so that a box that was asked for shows and is answered.
    const QStringList& settle()
    {
        // Stops at the first recorded text. Otherwise 200 rounds of up to 5 ms bound the wait to
        // about a second.
        for (int i = 0; i < 200 && m_texts.isEmpty(); ++i) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return m_texts;
    }

    // Like settle(), for when no box is expected: waits a little only.
    const QStringList& settle_briefly()
    {
        // Keeps going even when a text has been recorded, so a second unexpected box can show up
        // in the list as well.
        for (int i = 0; i < 10; ++i) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return m_texts;
    }

private:
    QTimer m_poll;
    QStringList m_texts;
};

// Runs the application's event loop with `start` as its first event and returns its exit code;
// a loop that nothing ends is ended after a few seconds with -1.
int run_event_loop(const std::function<void()>& start)
{
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    watchdog.start(5000);
    // Queued rather than called, because QCoreApplication::exit() has no effect before exec() is
    // running; a direct call that ends the program would leave the loop to the watchdog.
    QTimer::singleShot(0, qApp, start);
    return QCoreApplication::exec();
}

class SettingsTest : public FormTest {};

// One settings file and the state expected after activation. The border has its own field because
// it changes only at the first tick.
struct RestoreCase {
    const char* name;
    const char* file;  // nullptr: no settings file
    bool crosshairs;
    bool always_on_top;
    int zoom;
    int interval;
    bool border_hidden_at_first_tick;
    bool menu_bar;
};

// The code is read by position. In 1023S0 the 1 turns the crosshairs on, the 0 turns always-on-top
// off, 2 is the zoom and 3 selects 300 ms; S0 goes with a hidden border and menu bar. A missing or
// unknown character leaves that option at its default, so a lone 1 changes the crosshairs only.
// Section and key names ignore case, but the code does not: a small s is not taken for S.
const RestoreCase kRestoreCases[] = {
    {"no file", nullptr, false, true, 1, 55, false, true},
    {"empty file", "", false, true, 1, 55, false, true},
    {"1023S0", "[Default]\nSettings=1023S0\n", true, false, 2, 300, true, false},
    {"0185H1", "[Default]\nSettings=0185H1\n", false, true, 8, 55, false, true},
    {"one character", "[Default]\nSettings=1\n", true, true, 1, 55, false, true},
    {"empty code", "[Default]\nSettings=\n", false, true, 1, 55, false, true},
    {"unknown characters", "[Default]\nSettings=7Z3qs2\n", false, true, 1, 55, false, true},
    {"names in other case, longer code", "[default]\nSETTINGS=0041H1S0\n", false, false, 4, 100, false, true},
    {"code in another section", "[Other]\nSettings=1023S0\n", false, true, 1, 55, false, true},
};

TEST_F(SettingsTest, FirstActivationRestoresTheStoredOptions)
{
    for (const RestoreCase& c : kRestoreCases) {
        SCOPED_TRACE(c.name);
        // The calls are counted per case below, so those of the case before must go.
        m_window_calls.clear();
        std::filesystem::remove(m_directory / "vistrel.ini");
        if (c.file != nullptr) {
            write_settings(c.file);
        }
        TForm1& form = make_form(true);
        // The options are read at the first activation; without it the checks below would only see
        // the form's initial state.
        ASSERT_FALSE(magnifier.first_activate);

        EXPECT_EQ(form.Crosshairs1->isChecked(), c.crosshairs);
        EXPECT_EQ(form.Bevel1->isVisible(), c.crosshairs);
        EXPECT_EQ(form.AlwaysonTop1->isChecked(), c.always_on_top);
        // On top is the default, so a call is expected only where the stored code turns it off.
        EXPECT_EQ(std::ranges::count(m_window_calls, "topmost off"), c.always_on_top ? 0 : 1);
        EXPECT_EQ(magnifier.zoom_factor, c.zoom);
        EXPECT_EQ(form.N11->actionGroup()->checkedAction()->text(), QString::number(c.zoom));
        EXPECT_EQ(form.Timer1->interval(), c.interval);
        EXPECT_TRUE(form.Timer1->isActive());
        EXPECT_EQ(form.File1->isVisible(), c.menu_bar);
        EXPECT_EQ(form.View1->isVisible(), c.menu_bar);
        EXPECT_EQ(form.menuBar()->isVisible(), c.menu_bar);

        // The border goes at the first tick, not before.
        EXPECT_TRUE(form.border_shown());
        EXPECT_EQ(std::ranges::count(m_window_calls, "border off"), 0);
        tick();
        EXPECT_EQ(form.border_shown(), !c.border_hidden_at_first_tick);
        EXPECT_EQ(std::ranges::count(m_window_calls, "border off"), c.border_hidden_at_first_tick ? 1 : 0);
    }
}

TEST_F(SettingsTest, FirstActivationRestoresTheStoredOuterBounds)
{
    struct Case {
        const char* position;
        // QRect takes the width before the height, while the file lists Height before width:
        // Height=300 and width=260 become 260, 300.
        QRect expected;
    };
    // Numbers may be decimal or hexadecimal with 0x, $ or x in front: 0x10 is 16, $20 is 32, x1 is
    // 1. A value that is not a number as a whole counts as missing, so 12abc gives 0 and not 12.
    // Leading spaces and a plus sign are accepted; a tab before the digits spoils the value, one
    // after them does not. Missing values fall back to 0, 0, 208 and 227.
    const Case cases[] = {
        {"", {0, 0, 208, 227}},
        {"Left=40\nTop=50\nHeight=300\nwidth=260\n", {40, 50, 260, 300}},
        {"Left=0x10\n", {16, 0, 208, 227}},
        {"Left=abc\nTop=$20\n", {0, 32, 208, 227}},
        {"Left=$1F\nTop=x1\nHeight=\n", {31, 1, 208, 227}},
        {"LEFT=5\nWIDTH=250\nheight=0X100\n", {5, 0, 250, 256}},
        {"Left=12abc\nTop= 9\nwidth=+300\n", {0, 9, 300, 227}},
        {"Top=\t9\nHeight=\t300\nwidth= 300\t\n", {0, 0, 300, 227}},
    };
    // Offscreen windows are never placed above or left of the screen, so the cases keep to its
    // right and bottom; negative positions are checked under a real window manager.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        write_settings(std::string("[Position]\n") + c.position);
        const TForm1& form = make_form(true);
        EXPECT_EQ(bounds_of(form), c.expected);
    }
}

TEST_F(SettingsTest, BoundsBeyondWhatTheWindowCanTakeAreBroughtWithinIt)
{
    struct Case {
        const char* position;
        // A function instead of a fixed rectangle, because the expected bounds depend on the
        // screen the test runs on.
        std::function<void(const TForm1&)> check;
    };
    const Case cases[] = {
        {"Height=0\nwidth=-100\n",
         [](const TForm1& form) {
             // Qt would take a window without client area off the screen.
             EXPECT_GE(form.width(), 1);
             EXPECT_GE(form.height(), 1);
         }},
        {"Left=2147483647\nTop=0x7FFFFFFF\nHeight=99999\nwidth=2147483647\n",
         [](const TForm1& form) {
             // As large as the desktop, and back on it rather than at the edge of X's coordinates.
             EXPECT_EQ(QSize(form.Width(), form.Height()), form.screen()->virtualSize());
             EXPECT_EQ(QPoint(form.Left(), form.Top()), form.screen()->availableGeometry().topLeft());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        write_settings(std::string("[Position]\n") + c.position);
        // Created before the form, so that a box opened during activation is answered and recorded
        // too.
        ModalBoxes boxes;
        const TForm1& form = make_form(true);
        c.check(form);
        tick();
        EXPECT_TRUE(boxes.settle_briefly().isEmpty());
    }
}

TEST_F(SettingsTest, ClosingInTheStartStateWritesTheKeysInOrder)
{
    TForm1& form = make_form(true);
    form.Exit1->trigger();
    EXPECT_FALSE(form.isVisible());
    // The start state as a code: crosshairs off, on top, zoom 1, 5 for 55 ms, then H1. Key order
    // and spelling are compared exactly, including the small w in width.
    EXPECT_EQ(read_settings(),
              "[Position]\nLeft=0\nTop=0\nHeight=227\nwidth=208\n\n[Default]\nSettings=0115H1\nGrid=0\n"
              "ColorFormat=rgb\nSampleSize=1\n");
}

TEST_F(SettingsTest, ClosingWritesTheDisplaysPermissionAfterTheOtherKeys)
{
    TForm1& form = make_form(true);
    // Without a token no ScreenCast section is written, as the test above shows; with one, the
    // section follows all other keys.
    m_display->set_restore_token("3c2b1a09-8f7e-4d6c-b5a4-938271605f4e");
    form.Exit1->trigger();
    EXPECT_EQ(read_settings(),
              "[Position]\nLeft=0\nTop=0\nHeight=227\nwidth=208\n\n[Default]\nSettings=0115H1\nGrid="
              "0\nColorFormat=rgb\nSampleSize=1\n\n[ScreenCast]\nRestoreToken=3c2b1a09-8f7e-4d6c-b5a4-"
              "938271605f4e\n");
}

TEST_F(SettingsTest, ClosingWritesTheChangedOptionsAndBoundsAndKeepsTheRestOfTheFile)
{
    // The file has CRLF line ends, a comment, a foreign section with spaces around its equals
    // sign, and no Grid, ColorFormat or SampleSize. The first three must survive, and the missing
    // keys must be added below Settings with the same line ends.
    write_settings("; remembered between runs\r\n"
                   "[Position]\r\n"
                   "Left=40\r\n"
                   "Top=50\r\n"
                   "Height=300\r\n"
                   "width=260\r\n"
                   "\r\n"
                   "[Tools]\r\n"
                   "Editor = notepad ; keep\r\n"
                   "\r\n"
                   "[Default]\r\n"
                   "Settings=0115H1\r\n");
    TForm1& form = make_form(true);
    // These triggers turn 0115H1 into 1041S0: crosshairs on, on top off, zoom 4, Medium as 1 for
    // 100 ms, border and menu hidden.
    form.Crosshairs1->trigger();
    form.AlwaysonTop1->trigger();
    form.N41->trigger();
    form.Medium1->trigger();
    form.ToggleBorder1->trigger();
    form.HideMenu1->trigger();
    form.PixelGrid1->trigger();
    form.HSV1->trigger();
    form.Sample5x5->trigger();
    // The arguments are left, top, width and height, so 251 must arrive as width and 282 as
    // Height.
    form.SetBounds(31, 4, 251, 282);
    EXPECT_TRUE(form.close());
    EXPECT_EQ(read_settings(), "; remembered between runs\r\n"
                               "[Position]\r\n"
                               "Left=31\r\n"
                               "Top=4\r\n"
                               "Height=282\r\n"
                               "width=251\r\n"
                               "\r\n"
                               "[Tools]\r\n"
                               "Editor = notepad ; keep\r\n"
                               "\r\n"
                               "[Default]\r\n"
                               "Settings=1041S0\r\n"
                               "Grid=1\r\n"
                               "ColorFormat=hsv\r\n"
                               "SampleSize=5\r\n");

    // What was written comes back at the next start.
    TForm1& again = make_form(true);
    // Needed for the border check below, since a stored hidden border is applied only at the first
    // tick.
    tick();
    EXPECT_EQ(bounds_of(again), QRect(31, 4, 251, 282));
    EXPECT_TRUE(again.Crosshairs1->isChecked());
    EXPECT_FALSE(again.AlwaysonTop1->isChecked());
    EXPECT_EQ(magnifier.zoom_factor, 4);
    EXPECT_EQ(again.Timer1->interval(), 100);
    EXPECT_FALSE(again.border_shown());
    EXPECT_FALSE(again.View1->isVisible());
    EXPECT_TRUE(again.PixelGrid1->isChecked());
    EXPECT_EQ(again.colour_format(), core::ColorFormat::Hsv);
    EXPECT_TRUE(again.HSV1->isChecked());
    EXPECT_EQ(again.sample_size(), 5);
    EXPECT_TRUE(again.Sample5x5->isChecked());
}

TEST_F(SettingsTest, FailedWriteOnCloseShowsTheErrorAndKeepsTheWindowOpen)
{
    // A directory where the file should be: it can be neither read nor replaced, even by root.
    std::filesystem::create_directory(m_directory / "vistrel.ini");
    const QString expected =
        QString::fromStdString("Unable to write to " + (m_directory / "vistrel.ini").string() + ".");
    TForm1& form = make_form(true);
    // The second attempt shows that a refused close leaves the form able to try again and to
    // report again.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        // New for each attempt, so the list holds the text of this attempt alone.
        ModalBoxes boxes;
        EXPECT_FALSE(form.close());
        EXPECT_EQ(boxes.settle(), QStringList{expected});
        EXPECT_TRUE(form.isVisible());
        // The timer and the refresh cycle must outlive a failed write, or the window that stays
        // open would stop updating.
        EXPECT_TRUE(form.Timer1->isActive());
        EXPECT_NE(form.refresh_cycle(), nullptr);
    }

    // With the directory gone the same window can write its file and close without a box.
    std::filesystem::remove(m_directory / "vistrel.ini");
    ModalBoxes boxes;
    EXPECT_TRUE(form.close());
    EXPECT_TRUE(boxes.settle_briefly().isEmpty());
    EXPECT_NE(read_settings().find("Settings=0115H1"), std::string::npos);
}

TEST_F(SettingsTest, SessionEndWritesTheSettingsAndEndsEvenWhenTheWriteFails)
{
    for (const bool writable : {true, false}) {
        SCOPED_TRACE(writable ? "writable" : "unwritable");
        // remove_all, because the path may hold a file or a directory; the first round leaves a
        // file where the second needs a directory.
        std::filesystem::remove_all(m_directory / "vistrel.ini");
        if (!writable) {
            std::filesystem::create_directory(m_directory / "vistrel.ini");
        }
        TForm1& form = make_form(true);
        // Changes the first character of the code, so 1115H1 in the file can only come from this
        // session's state.
        form.Crosshairs1Click();
        ModalBoxes boxes;
        // The exit code 0 shows that end_session() ended the loop; the watchdog would have given
        // -1.
        EXPECT_EQ(run_event_loop([&form] { form.end_session(); }), 0);
        EXPECT_TRUE(boxes.settle_briefly().isEmpty());
        // The program ends without closing the window.
        EXPECT_TRUE(form.isVisible());
        EXPECT_NE(form.refresh_cycle(), nullptr);
        if (writable) {
            EXPECT_NE(read_settings().find("Settings=1115H1"), std::string::npos);
        }
    }
}

TEST_F(SettingsTest, SessionEndBeforeTheSettingsAreReadWritesNothing)
{
    write_settings("[Default]\nSettings=1023S0\n");
    // Not activated, so the stored options are not loaded yet. Writing now would replace 1023S0
    // with the defaults.
    TForm1& form = make_form();
    form.query_end_session();
    EXPECT_EQ(read_settings(), "[Default]\nSettings=1023S0\n");
}

TEST_F(SettingsTest, TerminationSignalWritesTheSettingsAndEndsTheProgram)
{
    // Passing no new action only reads the current one, which is compared again at the end.
    struct sigaction before {};
    ::sigaction(SIGTERM, nullptr, &before);
    TForm1& form = make_form(true);
    form.N81->trigger();
    {
        // Has to exist before the signal is raised, as SIGTERM's default action would kill the
        // test process. The block ends its life before the handler is checked below.
        const platform::SessionEnd session_end({
            .query = [] {},
            .end = [&form] { form.end_session(); },
        });
        EXPECT_EQ(run_event_loop([] { std::raise(SIGTERM); }), 0);
    }
    EXPECT_NE(read_settings().find("Settings=0185H1"), std::string::npos);
    EXPECT_TRUE(form.isVisible());
    // The loop answered: the deadline after which the process would have ended without it is
    // gone, so a process that goes on is not ended later.
    EXPECT_EQ(::alarm(0), 0U);

    struct sigaction after {};
    ::sigaction(SIGTERM, nullptr, &after);
    // Destroying the SessionEnd must put back the handler that was there before it.
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST_F(SettingsTest, QuitRequestWhileTheWindowIsShownIsTheSessionEnd)
{
    struct Case {
        bool window_shown;
        int ends;
    };
    TForm1& form = make_form(true);
    for (const Case& c : {Case{true, 1}, Case{false, 0}}) {
        SCOPED_TRACE(c.window_shown ? "shown" : "hidden");
        form.setVisible(c.window_shown);
        // Declared before session_end, whose callback refers to it, so that it is destroyed after
        // it.
        int ends = 0;
        const platform::SessionEnd session_end({
            .query = [] {},
            .end =
                [&ends] {
                    ++ends;
                    // The replaced handling must end the loop itself, or the watchdog would return
                    // -1.
                    QCoreApplication::exit(0);
                },
        });
        // As the session manager asks: the quit event, sent to the application.
        EXPECT_EQ(run_event_loop([] {
                      // May live on the stack, since sendEvent() delivers it before returning; a
                      // posted event would have to be allocated on the heap.
                      QEvent quit(QEvent::Quit);
                      QCoreApplication::sendEvent(qApp, &quit);
                  }),
                  0);
        // With the window hidden the callback is not used, and the 0 returned above comes from
        // Qt's own answer to the quit event.
        EXPECT_EQ(ends, c.ends);
        // Qt's own handling would have closed the window first.
        EXPECT_EQ(form.isVisible(), c.window_shown);
    }
}

}  // namespace
}  // namespace vistrel::test
