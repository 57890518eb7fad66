/*
 * Checks what one tick does to the magnifier window: it captures the desktop around the pointer,
 * draws it at the chosen zoom into Image1, and writes the position and colour texts. A test builds
 * the form with make_form(), places the pointer on the display double, calls tick(), and compares
 * the result with expected_view() or a literal text. The double's counters show which work a tick
 * did or left out. Other tests cover resizing, the border at start and when ticks run at all. In
 * several of them the order of tick, lock and resize decides what is expected.
 */
#include "tests/form/form_fixture.h"

#include "ui/bevel.h"
#include "ui/view_image.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <array>

namespace vistrel::test {
namespace {

QSize device_view_of(const TForm1& form)
{
    return {form.Image1->Width(), form.Image1->Height()};
}

// At zoom 1 one desktop pixel fills one view pixel, so the capture measures 163 by 129 like the
// view. The form is made without activating it, which is why the timer has its interval but does
// not run yet.
TEST_F(FormTest, CreatedWindowHasTheDesignedViewAndCapture)
{
    TForm1& form = make_form();
    EXPECT_EQ(device_view_of(form), QSize(163, 129));
    EXPECT_EQ(form.Image1->bitmap().size(), QSize(163, 129));
    EXPECT_EQ(magnifier.zoom_factor, 1);
    EXPECT_EQ(magnifier.src_width, 163);
    EXPECT_EQ(magnifier.src_height, 129);
    ASSERT_NE(form.refresh_cycle(), nullptr);
    EXPECT_EQ(form.refresh_cycle()->mem_bitmap().width(), 163);
    EXPECT_EQ(form.refresh_cycle()->mem_bitmap().height(), 129);
    EXPECT_EQ(form.windowTitle(), "Vistrel");
    EXPECT_EQ(form.Panel1->text(), "Panel1");
    EXPECT_FALSE(form.Timer1->isActive());
    EXPECT_EQ(form.Timer1->interval(), 55);
}

struct MagnifyCase {
    // A pointer to member, because the cases are built when no form exists yet; the test applies
    // it to its own form with form.*item.
    QAction* TForm1::*item;
    int zoom;
    core::Point pointer;
};

class MagnifyTest : public FormTest, public ::testing::WithParamInterface<MagnifyCase> {};

TEST_P(MagnifyTest, TickShowsTheMagnifiedDesktopAroundThePointer)
{
    TForm1& form = make_form();
    form.changezoomfactor(form.*GetParam().item);
    m_display->place_pointer(GetParam().pointer);
    tick();
    EXPECT_EQ(form.Image1->bitmap(),
              expected_view(device_view_of(form), GetParam().zoom, GetParam().pointer));

    // After a resize the view is filled edge to edge with the magnification of the new size.
    form.show();
    form.resize(form.width() + 37, form.height() + 21);
    QApplication::processEvents();
    // Guards against a resize that never reached the view: the second comparison would then only
    // repeat the first.
    ASSERT_NE(device_view_of(form), QSize(163, 129));
    tick();
    EXPECT_EQ(form.Image1->bitmap(),
              expected_view(device_view_of(form), GetParam().zoom, GetParam().pointer));
}

INSTANTIATE_TEST_SUITE_P(Zooms, MagnifyTest,
                         ::testing::Values(MagnifyCase{&TForm1::N11, 1, {100, 80}},
                                           MagnifyCase{&TForm1::N21, 2, {101, 79}},
                                           MagnifyCase{&TForm1::N41, 4, {-35, -25}},
                                           MagnifyCase{&TForm1::N81, 8, {599, 449}}),
                         [](const ::testing::TestParamInfo<MagnifyCase>& info) {
                             // GoogleTest needs unique names of letters and digits, so the zoom
                             // makes the name, as in Zoom4. A second case with the same zoom would
                             // need another name.
                             return "Zoom" + std::to_string(info.param.zoom);
                         });

TEST_F(FormTest, TickWritesPositionAndColourTexts)
{
    TForm1& form = make_form();
    m_display->place_pointer({-5, 12});
    tick();
    EXPECT_EQ(caption(), "X:-5 Y:12");
    // The colour is packed as 0xRRGGBB. The shift binds tighter than the mask, so 0x123456 >> 16 &
    // 0xFF gives 0x12.
    const std::uint32_t rgb = desktop_colour(-5, 12);
    EXPECT_EQ(form.Panel1->text(),
              QString("R:%1 G:%2 B:%3").arg(rgb >> 16 & 0xFF).arg(rgb >> 8 & 0xFF).arg(rgb & 0xFF));
    // The count after one tick with the readout shown; with the readout hidden a tick must read no
    // pixel.
    EXPECT_EQ(m_display->pixel_reads(), 3);

    // Off the desktop there is no colour: every bit set.
    m_display->place_pointer({-100, -100});
    tick();
    EXPECT_EQ(caption(), "X:-100 Y:-100");
    EXPECT_EQ(form.Panel1->text(), "R:255 G:255 B:255");
}

TEST_F(FormTest, LockedViewKeepsViewCaptionAndReadout)
{
    TForm1& form = make_form();
    tick();
    // A deep copy, so that nothing drawn into the view later can change the picture it is compared
    // with.
    const QImage frozen = form.Image1->bitmap().copy();
    const QString frozen_caption = caption();
    const QString frozen_readout = form.Panel1->text();
    const int captures = m_display->captures();

    form.LockView1Click();
    // The pointer has to move, or a tick that ignored the lock would write the same caption and go
    // unnoticed.
    m_display->place_pointer({300, 200});
    tick();
    EXPECT_EQ(form.Image1->bitmap(), frozen);
    EXPECT_EQ(caption(), frozen_caption);
    EXPECT_EQ(form.Panel1->text(), frozen_readout);
    EXPECT_EQ(m_display->captures(), captures);

    // The second click unlocks, and the next tick must pick up the position set while the view was
    // locked.
    form.LockView1Click();
    tick();
    EXPECT_EQ(caption(), "X:300 Y:200");
    EXPECT_EQ(form.Image1->bitmap(), expected_view(device_view_of(form), 1, {300, 200}));
}

TEST_F(FormTest, HiddenReadoutReadsNoPixelButCaptionFollows)
{
    TForm1& form = make_form();
    // Turns the readout off before the first tick, so Panel1 must keep the text it was created
    // with.
    form.ShowRGBValue1Click();
    m_display->place_pointer({7, 9});
    tick();
    EXPECT_EQ(m_display->pixel_reads(), 0);
    EXPECT_EQ(form.Panel1->text(), "Panel1");
    EXPECT_EQ(caption(), "X:7 Y:9");
}

TEST_F(FormTest, TickAllocatesNoBitmaps)
{
    TForm1& form = make_form();
    // This tick comes before the addresses and the count are taken, so one-time allocations are
    // not held against the later ticks.
    tick();
    // constBits() never detaches. bits() could copy a shared image and so change the very address
    // being compared.
    const uchar* view_pixels = form.Image1->bitmap().constBits();
    const auto* capture_bitmap = &form.refresh_cycle()->mem_bitmap();
    const int bitmaps = m_display->bitmaps_created();
    for (int i = 0; i < 5; ++i) {
        // Moves from (0, 0) to (40, 20), so each round has a new position to show.
        m_display->place_pointer({i * 10, i * 5});
        tick();
    }
    EXPECT_EQ(form.Image1->bitmap().constBits(), view_pixels);
    EXPECT_EQ(&form.refresh_cycle()->mem_bitmap(), capture_bitmap);
    EXPECT_EQ(m_display->bitmaps_created(), bitmaps);
}

TEST_F(FormTest, BorderIsHiddenAtTheFirstTickOnlyWhenAsked)
{
    struct Case {
        bool hide_at_start;
        std::vector<std::string> expected_calls;
    };
    for (const Case& c : {Case{false, {}}, Case{true, {"border off", "topmost on", "skip taskbar"}}}) {
        SCOPED_TRACE(c.hide_at_start);
        TForm1& form = make_form();
        // Set after creation and before the first tick, which is where the flag takes effect.
        // Clearing the recorded calls drops those made while the form was created.
        magnifier.hide_border_at_start = c.hide_at_start;
        m_window_calls.clear();
        EXPECT_TRUE(form.border_shown());
        tick();
        // The further ticks must add nothing: the list has to hold three calls in this order, not
        // nine.
        tick();
        tick();
        EXPECT_EQ(m_window_calls, c.expected_calls);
        EXPECT_EQ(form.border_shown(), !c.hide_at_start);
        EXPECT_EQ(form.ToggleBorder1->text(), c.hide_at_start ? "Show Border" : "Hide Border");
    }
}

TEST_F(FormTest, ResizeKeepsOldPictureTopLeftAndFillsNewAreaWhite)
{
    TForm1& form = make_form(true);
    tick();
    const QImage before = form.Image1->bitmap().copy();
    // Locked before the resize, so that the tick below cannot redraw the view. Unlocked, it would
    // fill the new area with desktop instead of leaving it white.
    form.LockView1Click();
    form.resize(form.width() + 10, form.height() + 6);
    QApplication::processEvents();
    tick();
    const QImage& after = form.Image1->bitmap();
    ASSERT_EQ(after.size(), before.size() + QSize(10, 6));
    EXPECT_EQ(after.copy(QRect(QPoint(0, 0), before.size())), before);
    const int right = after.width() - 1;
    const int bottom = after.height() - 1;
    // For a 100 by 50 picture grown by 10 and 6 these points are (100, 0), (109, 55), (0, 50) and
    // (109, 27): the start of the new columns, the far corner, the start of the new rows and the
    // right edge.
    for (const QPoint at : {QPoint(before.width(), 0), QPoint(right, bottom), QPoint(0, before.height()),
                            QPoint(right, bottom / 2)}) {
        // pixel() returns the alpha byte too, so opaque white has all 32 bits set.
        EXPECT_EQ(after.pixel(at), 0xFFFFFFFFu) << at.x() << "," << at.y();
    }
}

TEST_F(FormTest, ResizeAtZoomFourRebuildsCaptureAndCentresCrosshair)
{
    TForm1& form = make_form(true);
    form.changezoomfactor(form.N41);
    const QSize before = device_view_of(form);
    form.resize(form.width() + 57, form.height() + 31);
    QApplication::processEvents();
    const QSize device_view = device_view_of(form);
    ASSERT_EQ(device_view, before + QSize(57, 31));
    // Enough whole blocks to cover the view.
    const QSize blocks((device_view.width() + 3) / 4, (device_view.height() + 3) / 4);
    // The division rounds up: a view 221 wide needs (221 + 3) / 4 = 56 blocks, as 55 would cover
    // only 220 pixels.
    EXPECT_EQ(QSize(magnifier.src_width, magnifier.src_height), blocks);
    EXPECT_EQ(QSize(form.refresh_cycle()->mem_bitmap().width(), form.refresh_cycle()->mem_bitmap().height()),
              blocks);
    // The halves are whole numbers: a width of 221 gives 110, which puts Bevel1 at x 109 and
    // Bevel2 at x 100. The offsets 1 and 10 change places between the two axes.
    EXPECT_EQ(form.Bevel1->pos(), QPoint(device_view.width() / 2 - 1, device_view.height() / 2 - 10));
    EXPECT_EQ(form.Bevel2->pos(), QPoint(device_view.width() / 2 - 10, device_view.height() / 2 - 1));
}

// Where the display tells every change, the window ticks only after one: at rest nothing runs.
TEST_F(FormTest, TicksOnlyAfterAChangeWhereTheDisplayTellsChanges)
{
    std::array<int, 2> pipe_ends{};
    // With O_NONBLOCK, reading the empty pipe fails at once instead of hanging the test.
    ASSERT_EQ(pipe2(pipe_ends.data(), O_NONBLOCK), 0);
    // A guard, because a failing ASSERT returns from the test early and would otherwise leak both
    // descriptors.
    const auto close_pipe = qScopeGuard([&] {
        close(pipe_ends[0]);
        close(pipe_ends[1]);
    });
    // A failing ASSERT in here leaves only the lambda; the test itself goes on.
    const auto tell_change = [&] { ASSERT_EQ(write(pipe_ends[1], "c", 1), 1); };
    TForm1& form = make_form();
    m_display->tell_changes_on(pipe_ends[0]);
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return caption() == "X:100 Y:80"; }));
    EXPECT_FALSE(form.Timer1->isActive());
    EXPECT_EQ(form.Timer1->interval(), 55);

    // A pointer that moved unannounced is not looked for.
    m_display->place_pointer({7, 9});
    const int queries = m_display->pointer_queries();
    QApplication::processEvents();
    EXPECT_EQ(m_display->pointer_queries(), queries);
    // The byte makes the read end readable, and this announcement is what brings the new position
    // into the caption.
    tell_change();
    EXPECT_TRUE(QTest::qWaitFor([&] { return caption() == "X:7 Y:9"; }));
    EXPECT_FALSE(form.Timer1->isActive());

    // A command is a change too.
    m_display->place_pointer({30, 40});
    form.N21->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return caption() == "X:30 Y:40"; }));
    EXPECT_EQ(form.Image1->bitmap(), expected_view(device_view_of(form), 2, {30, 40}));

    // A display that cannot tell is ticked at the rate, but a locked view needs no tick.
    m_display->tell_changes_on(-1);
    tell_change();
    form.LockView1->trigger();
    // The count is compared with the one taken before the two announced moves, not with one taken
    // at the lock.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_display->pointer_queries() > queries + 2; }));
    EXPECT_FALSE(form.Timer1->isActive());
    form.LockView1->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.Timer1->isActive(); }));
}

TEST_F(FormTest, FirstActivationLoadsSettingsAndStartsTimer)
{
    TForm1& form = make_form(true);
    EXPECT_FALSE(magnifier.first_activate);
    EXPECT_TRUE(form.Timer1->isActive());
    EXPECT_EQ(form.Timer1->interval(), 55);
}

}  // namespace
}  // namespace vistrel::test
