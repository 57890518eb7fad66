/*
 * Checks the form's menus and window behaviour through real widgets: the menu tree against a
 * table, then shortcuts, the menu-bar and border toggles, and dragging. Tests get their form from
 * make_form and read results from the form itself, the shared magnifier or m_window_calls, where
 * requests to the window system turn up as strings. That list keeps whatever earlier steps
 * recorded, so the tests that compare it whole clear it after their set-up. Drags are played by
 * calling Image1MouseMove by hand between simulated presses and releases.
 */
#include "tests/form/form_fixture.h"

#include "ui/bevel.h"
#include "ui/view_image.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include <utility>

namespace vistrel::test {
namespace {

struct MenuItemCase {
    // Key for findChild, and the trace label that tells which row failed.
    const char* name;
    // Compared whole, so the ampersand that marks the mnemonic key belongs to it. An empty caption
    // expects an action without text.
    const char* caption;
    const char* parent;  // object name of the item whose submenu holds it; "" for the menu bar
    QKeySequence shortcut;
    bool checked;
    // The loop tells only zero from non-zero. Which items share a group is checked afterwards on
    // the actions themselves.
    int radio_group;  // 0: not a radio item
};

// Rows are looked up one by one, so their order here proves nothing; the lists at the end of the
// test compare the order. A parent needs no row of its own: OKLCH1 names ColorFormat1, which is
// looked up in the form.
const MenuItemCase kMenuTree[] = {
    {"File1", "&File", "", {}, false, 0},
    {"Copy1", "&Copy to clipboard", "File1", QKeySequence(Qt::CTRL | Qt::Key_C), false, 0},
    {"CopyColorValue1", "Copy Color Value", "File1", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), false,
     0},
    {"Savetofile1", "&Save to file", "File1", QKeySequence(Qt::CTRL | Qt::Key_S), false, 0},
    {"ExportColors1", "&Export Colors...", "File1", {}, false, 0},
    {"ShareScreenAgain1", "Share Screen A&gain", "File1", {}, false, 0},
    {"N3", "", "File1", {}, false, 0},
    {"About1", "&About...", "File1", {}, false, 0},
    {"N1", "", "File1", {}, false, 0},
    {"Exit1", "E&xit", "File1", {}, false, 0},
    {"View1", "&View", "", {}, false, 0},
    {"ZoomFactor1", "&Zoom Factor", "View1", {}, false, 0},
    {"N11", "1", "ZoomFactor1", QKeySequence(Qt::CTRL | Qt::Key_F1), true, 2},
    {"N21", "2", "ZoomFactor1", QKeySequence(Qt::CTRL | Qt::Key_F2), false, 2},
    {"N41", "4", "ZoomFactor1", QKeySequence(Qt::CTRL | Qt::Key_F3), false, 2},
    {"N81", "8", "ZoomFactor1", QKeySequence(Qt::CTRL | Qt::Key_F4), false, 2},
    {"RefreshRate1", "&Refresh Rate", "View1", {}, false, 0},
    {"Slow1", "Slow", "RefreshRate1", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F1), false, 1},
    {"Medium1", "Medium", "RefreshRate1", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F2), false, 1},
    {"Fast1", "Fast", "RefreshRate1", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F3), true, 1},
    {"N2", "", "View1", {}, false, 0},
    {"Crosshairs1", "Crosshairs", "View1", QKeySequence(Qt::CTRL | Qt::Key_H), false, 0},
    {"PixelGrid1", "Pixel Grid", "View1", QKeySequence(Qt::CTRL | Qt::Key_G), false, 0},
    {"LockView1", "&Lock View", "View1", QKeySequence(Qt::CTRL | Qt::Key_L), false, 0},
    {"AlwaysonTop1", "&Always on Top", "View1", QKeySequence(Qt::CTRL | Qt::Key_A), true, 0},
    {"ShowRGBValue1", "Show Color Value", "View1", {}, true, 0},
    {"History1", "History", "View1", {}, false, 0},
    {"N5", "", "History1", {}, false, 0},
    {"ClearHistory1", "Clear History", "History1", {}, false, 0},
    {"OKLCH1", "OKLCH", "ColorFormat1", {}, false, 3},
    {"N4", "", "View1", {}, false, 0},
    {"ToggleBorder1", "Hide Border", "View1", QKeySequence(Qt::Key_F11), false, 0},
    {"HideMenu1", "Hide Menu", "View1", QKeySequence(Qt::Key_F12), false, 0},
};

TEST_F(FormTest, MenuTreeHasTheDesignedItemsInOrder)
{
    TForm1& form = make_form();
    QMenuBar* bar = form.menuBar();
    QList<QAction*> expected_order;
    for (const MenuItemCase& c : kMenuTree) {
        SCOPED_TRACE(c.name);
        // A wrong name gives null here, and the ASSERT then leaves the test before the pointer is
        // used.
        auto* item = form.findChild<QAction*>(c.name);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(), c.caption);
        EXPECT_EQ(item->shortcut(), c.shortcut);
        EXPECT_EQ(item->isChecked(), c.checked);
        EXPECT_EQ(item->actionGroup() != nullptr, c.radio_group != 0);
        // The first character decides: for "" it is the terminating zero, so File1 is sought in
        // the bar itself, while Copy1 is sought in the submenu of File1.
        const QList<QAction*> siblings =
            *c.parent ? form.findChild<QAction*>(c.parent)->menu()->actions() : bar->actions();
        EXPECT_TRUE(siblings.contains(item));
    }
    // Zoom and rate items form two separate radio groups.
    EXPECT_EQ(form.N11->actionGroup(), form.N81->actionGroup());
    EXPECT_EQ(form.Slow1->actionGroup(), form.Fast1->actionGroup());
    // One group shared by all these items would pass the two checks above, yet choosing a zoom
    // factor would then uncheck the refresh rate.
    EXPECT_NE(form.N11->actionGroup(), form.Slow1->actionGroup());
    EXPECT_TRUE(form.N11->actionGroup()->isExclusive());

    // Order within each menu follows the design; the bar ends with an unnamed, invisible item.
    const QList<QAction*> top = bar->actions();
    // Must be an ASSERT, since the lines below index up to top[2].
    ASSERT_EQ(top.size(), 3);
    EXPECT_EQ(top[0], form.File1);
    EXPECT_EQ(top[1], form.View1);
    EXPECT_FALSE(top[2]->isVisible());
    EXPECT_TRUE(top[2]->text().isEmpty());
    // These lists hold pointers and are compared whole, so an extra, absent or swapped item fails,
    // and captionless items such as N3 and N1 are still told apart.
    EXPECT_EQ(form.File1->menu()->actions(),
              (QList<QAction*>{form.Copy1, form.CopyColorValue1, form.Savetofile1, form.ExportColors1,
                               form.ShareScreenAgain1, form.N3, form.About1, form.N1, form.Exit1}));
    EXPECT_EQ(form.View1->menu()->actions(),
              (QList<QAction*>{form.ZoomFactor1, form.RefreshRate1, form.N2, form.Crosshairs1,
                               form.PixelGrid1, form.LockView1, form.AlwaysonTop1, form.ShowRGBValue1,
                               form.ColorFormat1, form.SampleSize1, form.HoldColor1, form.MeasureDistance1,
                               form.History1, form.N4, form.ToggleBorder1, form.HideMenu1}));
    // The history's colours come before N5 as they are copied; none yet.
    EXPECT_EQ(form.History1->menu()->actions(), (QList<QAction*>{form.N5, form.ClearHistory1}));
    EXPECT_EQ(form.ColorFormat1->menu()->actions(),
              (QList<QAction*>{form.RGB1, form.Hex1, form.HSL1, form.HSV1, form.Float1, form.OKLCH1}));
    EXPECT_EQ(form.SampleSize1->menu()->actions(),
              (QList<QAction*>{form.Sample1x1, form.Sample3x3, form.Sample5x5, form.Sample7x7}));
}

// A key and the state it must leave behind; effect is asked right after the key press, on the same
// form.
struct ShortcutCase {
    QKeyCombination key;
    std::function<bool(const TForm1&)> effect;
};

TEST_F(FormTest, ShortcutsWorkAlsoWhileMenuBarIsHidden)
{
    // The cases run in this order on one form, each on top of what the earlier ones left. Zoom
    // goes to 4 and then 2, and the interval to 300 and then 100, so no case passes on its
    // predecessor's result. Toggles appear once each, since a second press would undo them. Ctrl+G
    // and Ctrl+Shift+C follow F11, so they are also tried after the border has gone.
    const ShortcutCase cases[] = {
        {Qt::CTRL | Qt::Key_F3, [](const TForm1&) { return magnifier.zoom_factor == 4; }},
        {Qt::CTRL | Qt::Key_F2, [](const TForm1&) { return magnifier.zoom_factor == 2; }},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_F1, [](const TForm1& f) { return f.Timer1->interval() == 300; }},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_F2, [](const TForm1& f) { return f.Timer1->interval() == 100; }},
        {Qt::CTRL | Qt::Key_H,
         [](const TForm1& f) { return f.Crosshairs1->isChecked() && f.Bevel1->isVisible(); }},
        {Qt::CTRL | Qt::Key_L, [](const TForm1& f) { return f.LockView1->isChecked(); }},
        {Qt::CTRL | Qt::Key_A, [](const TForm1& f) { return !f.AlwaysonTop1->isChecked(); }},
        {QKeyCombination(Qt::Key_F11), [](const TForm1& f) { return !f.border_shown(); }},
        {Qt::CTRL | Qt::Key_G, [](const TForm1& f) { return f.PixelGrid1->isChecked(); }},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_C,
         [](const TForm1&) { return QApplication::clipboard()->text().startsWith('#'); }},
    };
    for (const bool menu_hidden : {false, true}) {
        SCOPED_TRACE(menu_hidden ? "menu hidden" : "menu shown");
        // Each pass asks for a form again: on one already used, the toggles would start reversed
        // and, for example, Ctrl+L would unlock the view.
        TForm1& form = make_form(true);
        // Copy Color Value copies what the readout shows, which takes a tick to read.
        tick();
        if (menu_hidden) {
            form.HideMenu1Click();
            ASSERT_FALSE(form.menuBar()->isVisible());
        }
        for (const ShortcutCase& c : cases) {
            SCOPED_TRACE(QKeySequence(c.key).toString().toStdString());
            QTest::keyClick(&form, c.key.key(), c.key.keyboardModifiers());
            EXPECT_TRUE(c.effect(form));
        }
        // F12 brings a hidden menu bar back and hides a shown one.
        QTest::keyClick(&form, Qt::Key_F12);
        // F12 flips the bar, so the expected state equals the state before it: hidden (true) must
        // become visible (true), shown (false) must become hidden (false).
        EXPECT_EQ(form.menuBar()->isVisible(), menu_hidden);
    }
}

TEST_F(FormTest, DoubleClickOnViewTogglesMenuBar)
{
    TForm1& form = make_form(true);
    // Taken while the menu bar still occupies its room, as the base for the comparison below.
    const int view_height = form.Image1->height();
    QTest::mouseDClick(form.Image1, Qt::LeftButton);
    EXPECT_FALSE(form.File1->isVisible());
    EXPECT_FALSE(form.View1->isVisible());
    QApplication::processEvents();
    // The bar's room goes to the view.
    EXPECT_GT(form.Image1->height(), view_height);
    QTest::mouseDClick(form.Image1, Qt::LeftButton);
    EXPECT_TRUE(form.File1->isVisible());
    EXPECT_TRUE(form.View1->isVisible());
}

// Each border toggle asks for "topmost on" again, whatever the menu item says, and leaves the
// item's check mark alone.
TEST_F(FormTest, BorderToggleAlwaysLeavesWindowOnTop)
{
    TForm1& form = make_form();
    // Switched off first, so that a later "topmost on" can only come from toggling the border.
    form.AlwaysonTop1Click();
    EXPECT_FALSE(form.AlwaysonTop1->isChecked());
    // Only the last entry is compared, because making the form may have recorded calls of its own.
    EXPECT_EQ(m_window_calls.back(), "topmost off");
    m_window_calls.clear();

    form.ToggleBorder1Click();
    EXPECT_EQ(form.ToggleBorder1->text(), "Show Border");
    form.ToggleBorder1Click();
    EXPECT_EQ(form.ToggleBorder1->text(), "Hide Border");
    EXPECT_TRUE(form.border_shown());
    EXPECT_FALSE(form.AlwaysonTop1->isChecked());
    // Three calls per toggle, in order: the border change first, then topmost and the taskbar
    // request again.
    EXPECT_EQ(m_window_calls, (std::vector<std::string>{"border off", "topmost on", "skip taskbar",
                                                        "border on", "topmost on", "skip taskbar"}));
}

TEST_F(FormTest, DragWithLeftButtonStartsOneSystemMovePerPress)
{
    TForm1& form = make_form(true);
    m_window_calls.clear();
    // Motion with no button held must not start a move.
    QTest::mouseMove(form.Image1, QPoint(10, 10));
    EXPECT_TRUE(m_window_calls.empty());

    // Two presses with two motions each make four motions but must give two calls. The second
    // press shows that a release makes the next drag possible again.
    for (int press = 0; press < 2; ++press) {
        QTest::mousePress(form.Image1, Qt::LeftButton, {}, QPoint(10, 10));
        form.Image1MouseMove(Qt::LeftButton, form.Image1->mapToGlobal(QPoint(12, 12)));
        // Motion the window system's move leaves behind still has the button held.
        form.Image1MouseMove(Qt::LeftButton, form.Image1->mapToGlobal(QPoint(30, 30)));
        QTest::mouseRelease(form.Image1, Qt::LeftButton, {}, QPoint(30, 30));
    }
    EXPECT_EQ(m_window_calls, (std::vector<std::string>{"system move", "system move"}));

    QTest::mousePress(form.Image1, Qt::RightButton, {}, QPoint(10, 10));
    // The motion reports the left button as held, but the press that began it was the right one,
    // so the count stays at 2.
    form.Image1MouseMove(Qt::LeftButton | Qt::RightButton, form.Image1->mapToGlobal(QPoint(12, 12)));
    EXPECT_EQ(m_window_calls.size(), 2u);
}

// Without a window manager there is no system move: the window follows the pointer itself from
// the first motion of a left-button drag until the button is released.
TEST_F(FormTest, WithoutASystemMoveTheDragMovesTheWindowItselfUntilRelease)
{
    // Makes the system move unavailable. The form still asks for it, which is why "system move" is
    // expected in the list below, and then has to move itself.
    m_system_move = false;
    TForm1& form = make_form(true);
    // Away from the screen's corner, as one step below goes up and another goes left.
    form.move(200, 150);
    QApplication::processEvents();
    // Read back after the events are processed rather than assumed to be (200, 150), so the
    // offsets hold wherever the window really landed.
    const QPoint start = form.frameGeometry().topLeft();
    const QPoint grab = form.Image1->mapToGlobal(QPoint(10, 10));
    // Distance of the window from its start: (40, -25) means 40 to the right and 25 up.
    const auto moved_by = [&] {
        const QPoint moved = form.frameGeometry().topLeft() - start;
        return std::pair(moved.x(), moved.y());
    };
    m_window_calls.clear();

    QTest::mousePress(form.Image1, Qt::LeftButton, {}, QPoint(10, 10));
    // A first motion on the grab point itself begins the drag with no distance covered yet.
    form.Image1MouseMove(Qt::LeftButton, grab);
    EXPECT_EQ(m_window_calls, std::vector<std::string>{"system move"});
    // Offsets count from the grab point, not from the previous step: after (40, -25), the step
    // (-13, 7) must leave the window at (-13, 7) from its start, not at (27, -18).
    for (const auto& [dx, dy] : {std::pair(40, -25), std::pair(-13, 7), std::pair(55, 31)}) {
        form.Image1MouseMove(Qt::LeftButton, grab + QPoint(dx, dy));
        QApplication::processEvents();
        EXPECT_EQ(moved_by(), std::pair(dx, dy));
    }

    QTest::mouseRelease(form.Image1, Qt::LeftButton, {}, QPoint(10, 10));
    // The motion still claims a held left button, but the release has ended the drag: the window
    // stays at (55, 31) and no second system move is asked for.
    form.Image1MouseMove(Qt::LeftButton, grab + QPoint(90, 90));
    QApplication::processEvents();
    EXPECT_EQ(moved_by(), std::pair(55, 31));
    EXPECT_EQ(m_window_calls.size(), 1u);
}

TEST_F(FormTest, ShowingTheWindowKeepsItOffTheTaskbar)
{
    make_form(true);
    // Searched for rather than compared whole, since showing the form may record other calls too.
    EXPECT_NE(std::find(m_window_calls.begin(), m_window_calls.end(), "skip taskbar"), m_window_calls.end());
}

}  // namespace
}  // namespace vistrel::test
