#include "tests/form/form_fixture.h"

#include "core/pixel_grid.h"
#include "ui/view_image.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTest>
#include <QWheelEvent>

namespace vistrel::test {
namespace {

QSize device_view_of(const TForm1& form)
{
    return {form.Image1->Width(), form.Image1->Height()};
}

QString readout_of(core::Point at)
{
    const std::uint32_t rgb = desktop_colour(at.x, at.y);
    return QString("R:%1 G:%2 B:%3").arg(rgb >> 16 & 0xFF).arg(rgb >> 8 & 0xFF).arg(rgb & 0xFF);
}

QString hex_of(core::Point at)
{
    return QString("#%1").arg(desktop_colour(at.x, at.y) & 0xFFFFFFu, 6, 16, QChar('0')).toUpper();
}

// A key as the window system delivers it: to an open menu if there is one, else to the window.
void press_key(TForm1& form, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(form.windowHandle(), key, modifiers);
}

void turn_wheel(TForm1& form, int angle_delta)
{
    const QPointF at(10, 10);
    QWheelEvent event(at, form.Image1->mapToGlobal(at), QPoint(), QPoint(0, angle_delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(form.Image1, &event);
}

class ViewControlsTest : public FormTest {
protected:
    // The pointer, caption, readout and view all show `at`, without waiting for a tick.
    void expect_shown_at(core::Point at)
    {
        EXPECT_EQ(m_display->cursor_pos(), at);
        EXPECT_EQ(caption(), QString("X:%1 Y:%2").arg(at.x).arg(at.y));
        EXPECT_EQ(m_form->Panel1->text(), readout_of(at));
        EXPECT_EQ(m_form->Image1->bitmap(), expected_view(device_view_of(*m_form), 1, at));
    }
};

TEST_F(ViewControlsTest, ArrowKeysStepThePointerAndEverythingFollowsAtOnce)
{
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        core::Point expected;
    };
    TForm1& form = make_form(true);
    // Each step starts where the one before ended; the last ones push against the desktop's edges.
    const Case cases[] = {
        {Qt::Key_Right, Qt::NoModifier, {101, 80}},
        {Qt::Key_Down, Qt::NoModifier, {101, 81}},
        {Qt::Key_Left, Qt::ShiftModifier, {91, 81}},
        {Qt::Key_Up, Qt::ShiftModifier, {91, 71}},
        {Qt::Key_Left, Qt::KeypadModifier, {90, 71}},
        {Qt::Key_Up, Qt::NoModifier, {90, 70}},
        {Qt::Key_Down, Qt::ShiftModifier | Qt::KeypadModifier, {90, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString());
        press_key(form, c.key, c.modifiers);
        expect_shown_at(c.expected);
    }

    // Other modifiers leave the arrows alone.
    press_key(form, Qt::Key_Right, Qt::ControlModifier);
    press_key(form, Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(m_display->cursor_pos(), (core::Point{90, 80}));

    const core::Point top_left = kDesktopOrigin;
    const core::Point bottom_right{kDesktopOrigin.x + kDesktopWidth - 1,
                                   kDesktopOrigin.y + kDesktopHeight - 1};
    const Case edges[] = {
        {Qt::Key_Left, Qt::NoModifier, top_left},
        {Qt::Key_Up, Qt::ShiftModifier, top_left},
        {Qt::Key_Right, Qt::NoModifier, bottom_right},
        {Qt::Key_Down, Qt::ShiftModifier, bottom_right},
    };
    for (const Case& c : edges) {
        SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString());
        m_display->place_pointer(c.expected);
        press_key(form, c.key, c.modifiers);
        expect_shown_at(c.expected);
    }
}

TEST_F(ViewControlsTest, ArrowKeysGoToAnOpenMenuNotToThePointer)
{
    TForm1& form = make_form(true);
    QMenu* menu = form.View1->menu();
    menu->popup(form.mapToGlobal(QPoint(0, 0)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    press_key(form, Qt::Key_Down);
    press_key(form, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(m_display->cursor_pos(), (core::Point{100, 80}));
    EXPECT_NE(menu->activeAction(), nullptr);

    press_key(form, Qt::Key_Escape);
    ASSERT_FALSE(menu->isVisible());
    press_key(form, Qt::Key_Down);
    EXPECT_EQ(m_display->cursor_pos(), (core::Point{100, 81}));
}

TEST_F(ViewControlsTest, ArrowKeysWhileLockedMoveThePointerAndKeepTheView)
{
    TForm1& form = make_form(true);
    tick();
    const QImage frozen = form.Image1->bitmap().copy();
    form.LockView1Click();
    press_key(form, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(m_display->cursor_pos(), (core::Point{110, 80}));
    EXPECT_EQ(caption(), "X:100 Y:80");
    EXPECT_EQ(form.Image1->bitmap(), frozen);
}

TEST_F(ViewControlsTest, WheelStepsTheZoomAsTheZoomItemsDo)
{
    struct Case {
        int angle_delta;
        int zoom;
    };
    // Whole notches, fast wheels reporting two at once, a high-resolution wheel's parts of a
    // notch, and turns back before a notch is complete.
    const Case cases[] = {
        {120, 2}, {60, 2},  {60, 4},   {240, 8},  {120, 8}, {-30, 8}, {-30, 8},  {-30, 8}, {-30, 4}, {90, 4},
        {-60, 4}, {-60, 2}, {-360, 1}, {-120, 1}, {15, 1},  {105, 2}, {-119, 2}, {119, 2}, {1, 4},
    };
    TForm1& form = make_form(true);
    int zoom = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "from zoom " << zoom << " by " << c.angle_delta);
        const int bitmaps = m_display->bitmaps_created();
        turn_wheel(form, c.angle_delta);
        EXPECT_EQ(magnifier.zoom_factor, c.zoom);
        EXPECT_EQ(form.N11->actionGroup()->checkedAction()->text(), QString::number(c.zoom));
        const QSize blocks((device_view_of(form).width() + c.zoom - 1) / c.zoom,
                           (device_view_of(form).height() + c.zoom - 1) / c.zoom);
        EXPECT_EQ(QSize(magnifier.src_width, magnifier.src_height), blocks);
        // The capture is rebuilt when the zoom changes, and only then.
        EXPECT_EQ(m_display->bitmaps_created(), bitmaps + (c.zoom != zoom ? 1 : 0));
        zoom = c.zoom;
    }
    tick();
    EXPECT_EQ(form.Image1->bitmap(), expected_view(device_view_of(form), 4, {100, 80}));
    form.save_data();
    EXPECT_NE(read_settings().find("Settings=0145H1"), std::string::npos) << read_settings();
}

TEST_F(ViewControlsTest, CopyColorValuePutsTheReadoutsColourAsText)
{
    TForm1& form = make_form(true);
    QClipboard* clipboard = QApplication::clipboard();

    // By its shortcut: the colour the readout shows.
    tick();
    QTest::keyClick(&form, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(clipboard->text(), hex_of({100, 80}));
    EXPECT_EQ(clipboard->mimeData()->formats(), QStringList{"text/plain"});

    // Locked: the frozen colour, wherever the pointer went since.
    form.LockView1Click();
    m_display->place_pointer({10, 20});
    tick();
    form.CopyColorValue1->trigger();
    EXPECT_EQ(clipboard->text(), hex_of({100, 80}));

    // Without the readout: the pixel under the pointer now, locked or not, ticked or not.
    form.ShowRGBValue1->trigger();
    form.CopyColorValue1->trigger();
    EXPECT_EQ(clipboard->text(), hex_of({10, 20}));
    form.LockView1Click();
    m_display->place_pointer({-33, 7});
    form.CopyColorValue1->trigger();
    EXPECT_EQ(clipboard->text(), hex_of({-33, 7}));
    // Off the desktop the display yields no colour, and none is made up for it.
    m_display->place_pointer({-41, 7});
    form.CopyColorValue1->trigger();
    EXPECT_EQ(clipboard->text(), hex_of({-33, 7}));
    form.ShowRGBValue1->trigger();
    tick();
    EXPECT_EQ(form.Panel1->text(), "R:255 G:255 B:255");
    form.CopyColorValue1->trigger();
    EXPECT_EQ(clipboard->text(), hex_of({-33, 7}));
}

// Where the screen under the pointer cannot be read there is no colour to copy, with the readout
// or without: the clipboard keeps what it had rather than get a made-up white.
TEST_F(ViewControlsTest, CopyColorValueCopiesNothingWhereTheScreenCannotBeRead)
{
    TForm1& form = make_form(true);
    QClipboard* clipboard = QApplication::clipboard();
    tick();
    form.CopyColorValue1->trigger();
    ASSERT_EQ(clipboard->text(), hex_of({100, 80}));

    // The double still answers reads there, with another colour than the one copied before.
    m_display->set_pointer_screen_readable(false);
    m_display->place_pointer({10, 20});
    tick();
    EXPECT_EQ(form.Panel1->text(), "Screen not readable");
    form.CopyColorValue1->trigger();
    EXPECT_EQ(clipboard->text(), hex_of({100, 80}));
    form.ShowRGBValue1->trigger();
    form.CopyColorValue1->trigger();
    EXPECT_EQ(clipboard->text(), hex_of({100, 80}));

    // Nor before anything was read: the readout says so, and the copy takes no pixel behind it.
    form.ShowRGBValue1->trigger();
    m_display->set_pointer_screen_readable(true);
    m_display->set_pointer_known(false);
    tick();
    EXPECT_EQ(form.Panel1->text(), "Nothing read yet");
    form.CopyColorValue1->trigger();
    form.HoldColor1->trigger();
    EXPECT_EQ(clipboard->text(), hex_of({100, 80}));
    EXPECT_FALSE(form.HoldColor1->isChecked());
    EXPECT_EQ(form.history(), std::vector<core::ColorRef>{core::to_colorref(desktop_colour(100, 80))});
}

// File ▸ Share Screen Again shows only while the display offers it (the user stopped the
// desktop's sharing), asks the display once, and goes away with that.
TEST_F(ViewControlsTest, ShareScreenAgainShowsOnlyWhileTheDisplayOffersIt)
{
    TForm1& form = make_form();
    tick();
    EXPECT_FALSE(form.ShareScreenAgain1->isVisible());

    m_display->set_can_share_again(true);
    tick();
    EXPECT_TRUE(form.ShareScreenAgain1->isVisible());
    form.ShareScreenAgain1->trigger();
    EXPECT_EQ(m_display->shared_again(), 1);
    EXPECT_FALSE(form.ShareScreenAgain1->isVisible());
    tick();
    EXPECT_FALSE(form.ShareScreenAgain1->isVisible());
}

TEST_F(ViewControlsTest, CopyColorValueBeforeAnyTickReadsThePointersPixel)
{
    TForm1& form = make_form();
    form.CopyColorValue1Click();
    EXPECT_EQ(QApplication::clipboard()->text(), hex_of({100, 80}));
}

class PixelGridTest : public FormTest {
protected:
    // The view as it shows on the screen.
    [[nodiscard]] QImage shown_view() const
    {
        return m_form->Image1->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // The picture with the grid: the last column and row of each block (from the view's
    // top-left) in the grid's colour for the pixel there.
    [[nodiscard]] static QImage with_grid(const QImage& picture, int zoom)
    {
        QImage expected = picture.copy();
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                if (x % zoom == zoom - 1 || y % zoom == zoom - 1) {
                    expected.setPixel(x, y, core::grid_colour(picture.pixel(x, y)));
                }
            }
        }
        return expected;
    }
};

TEST_F(PixelGridTest, GridLiesOnTheBlockEdgesFromZoomFourUp)
{
    struct Case {
        QAction* TForm1::*item;
        int zoom;
        bool grid;
    };
    TForm1& form = make_form(true);
    EXPECT_FALSE(form.PixelGrid1->isChecked());
    // A view that ends in part of a block at every zoom but 1.
    form.resize(form.width() - device_view_of(form).width() + 163,
                form.height() - device_view_of(form).height() + 129);
    QApplication::processEvents();
    ASSERT_EQ(device_view_of(form), QSize(163, 129));

    QTest::keyClick(&form, Qt::Key_G, Qt::ControlModifier);
    EXPECT_TRUE(form.PixelGrid1->isChecked());
    for (const Case& c : {Case{&TForm1::N81, 8, true}, Case{&TForm1::N41, 4, true},
                          Case{&TForm1::N21, 2, false}, Case{&TForm1::N11, 1, false}}) {
        SCOPED_TRACE(c.zoom);
        form.changezoomfactor(form.*c.item);
        tick();
        const QImage picture = expected_view(QSize(163, 129), c.zoom, {100, 80});
        EXPECT_EQ(form.Image1->picture(), picture);
        EXPECT_EQ(shown_view(), c.grid ? with_grid(picture, c.zoom) : picture);
    }

    // Turned off and on again between ticks, it goes and comes at once.
    form.changezoomfactor(form.N81);
    tick();
    QTest::keyClick(&form, Qt::Key_G, Qt::ControlModifier);
    EXPECT_FALSE(form.PixelGrid1->isChecked());
    const QImage at_eight = expected_view(QSize(163, 129), 8, {100, 80});
    EXPECT_EQ(shown_view(), at_eight);
    QTest::keyClick(&form, Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(shown_view(), with_grid(at_eight, 8));
}

TEST_F(PixelGridTest, GridFollowsThePictureNotAZoomChosenSince)
{
    TForm1& form = make_form(true);
    form.changezoomfactor(form.N81);
    form.PixelGrid1->trigger();
    tick();
    const QImage at_eight = shown_view();
    ASSERT_EQ(at_eight, with_grid(form.Image1->picture(), 8));

    form.LockView1Click();
    form.changezoomfactor(form.N11);
    tick();
    EXPECT_EQ(shown_view(), at_eight);
    // Taken out and put back while the view is locked: the frozen picture's grid, at zoom 8.
    form.PixelGrid1->trigger();
    EXPECT_EQ(shown_view(), form.Image1->picture());
    form.PixelGrid1->trigger();
    EXPECT_EQ(shown_view(), at_eight);

    form.LockView1Click();
    tick();
    EXPECT_EQ(shown_view(), expected_view(device_view_of(form), 1, {100, 80}));
}

TEST_F(PixelGridTest, CopyAndSaveGiveTheViewWithoutTheGrid)
{
    TForm1& form = make_form(true);
    form.changezoomfactor(form.N41);
    form.PixelGrid1->trigger();
    tick();
    const QImage picture = expected_view(device_view_of(form), 4, {100, 80});
    ASSERT_EQ(shown_view(), with_grid(picture, 4));
    form.Copy1->trigger();
    EXPECT_EQ(QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), picture);

    // Locked and made larger, the view keeps its picture with its grid and shows white beside it;
    // the copy is still the picture without its grid.
    form.LockView1Click();
    form.resize(form.size() + QSize(13, 7));
    QApplication::processEvents();
    QImage kept(device_view_of(form), QImage::Format_RGB32);
    kept.fill(Qt::white);
    QImage kept_with_grid = kept.copy();
    QPainter(&kept).drawImage(0, 0, picture);
    QPainter(&kept_with_grid).drawImage(0, 0, with_grid(picture, 4));
    EXPECT_EQ(shown_view(), kept_with_grid);
    form.Copy1->trigger();
    EXPECT_EQ(QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), kept);
}

TEST_F(PixelGridTest, GridIsStoredApartFromTheCodeAndRestored)
{
    struct Case {
        const char* file;
        bool grid;
    };
    const Case cases[] = {
        {nullptr, false},
        {"[Default]\nSettings=0185H1\n", false},
        {"[Default]\nSettings=0185H1\nGrid=1\n", true},
        {"[Default]\nSettings=0185H1\nGrid=0\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file != nullptr ? c.file : "no file");
        std::filesystem::remove(m_directory / "vistrel.ini");
        if (c.file != nullptr) {
            write_settings(c.file);
        }
        TForm1& form = make_form(true);
        EXPECT_EQ(form.PixelGrid1->isChecked(), c.grid);
        EXPECT_EQ(form.Image1->pixel_grid(), c.grid);
    }

    // Turned on, it is written after the code, which stays as it was.
    TForm1& form = make_form(true);
    form.PixelGrid1->trigger();
    form.Exit1->trigger();
    EXPECT_NE(read_settings().find("[Default]\nSettings=0185H1\nGrid=1\n"), std::string::npos)
        << read_settings();
    EXPECT_TRUE(make_form(true).PixelGrid1->isChecked());
}

}  // namespace
}  // namespace vistrel::test
