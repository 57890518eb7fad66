/*
 * Tests the window's colour tools: sampling, formats, clipboard, outlines, measuring, the held
 * colour, history, export and stored keys. A test writes any settings first, creates the window,
 * then changes the fake desktop or the pointer and calls tick() so that the window reads it; menu
 * actions are triggered directly. Where a check follows an action with no tick between, it also
 * proves that the action refreshes the result by itself. Expected means and rings are worked out
 * here rather than taken from the window.
 */
#include "tests/form/form_fixture.h"

#include "ui/view_image.h"

#include "core/colour_history.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QWheelEvent>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <optional>
#include <set>
#include <string>
#include <utility>

namespace vistrel::test {
namespace {

// The same point at which make_form places the pointer, so tests can start here without placing it
// themselves. The two must change together.
constexpr core::Point kPointer{100, 80};

QString clipboard_text()
{
    return QApplication::clipboard()->text();
}

// The mean of the desktop's pixels in the size × size square around `centre`, those off the desktop
// left out, each channel rounded halves up, as "#RRGGBB".
QString mean_hex(core::Point centre, int size)
{
    int red = 0;
    int green = 0;
    int blue = 0;
    int count = 0;
    // The size must be odd for the square to be centred: 3 / 2 is 1, which gives offsets -1 to 1,
    // and 7 / 2 is 3, which gives -3 to 3.
    for (int y = centre.y - size / 2; y <= centre.y + size / 2; ++y) {
        for (int x = centre.x - size / 2; x <= centre.x + size / 2; ++x) {
            // The right and bottom limits are exclusive: columns run from -40 to 599 and rows from
            // -30 to 449.
            if (x < kDesktopOrigin.x || y < kDesktopOrigin.y || x >= kDesktopOrigin.x + kDesktopWidth ||
                y >= kDesktopOrigin.y + kDesktopHeight) {
                continue;
            }
            const std::uint32_t rgb = desktop_colour(x, y);
            red += static_cast<int>(rgb >> 16 & 0xFF);
            green += static_cast<int>(rgb >> 8 & 0xFF);
            blue += static_cast<int>(rgb & 0xFF);
            ++count;
        }
    }
    // Adding half the divisor before the integer division rounds halves up: a sum of 10 over 4
    // pixels is 2.5, and (20 + 4) / 8 gives 3. The centre has to lie on the desktop, or count
    // would be 0.
    const auto mean = [count](int sum) { return (2 * sum + count) / (2 * count); };
    return QString("#%1%2%3")
        .arg(mean(red), 2, 16, QChar('0'))
        .arg(mean(green), 2, 16, QChar('0'))
        .arg(mean(blue), 2, 16, QChar('0'))
        .toUpper();
}

void turn_wheel(TForm1& form, int angle_delta, Qt::KeyboardModifiers modifiers)
{
    const QPointF at(10, 10);
    // The angle goes in the vertical part of the angle delta, where 120 is one notch of an
    // ordinary wheel. sendEvent returns after the view has handled the event, so the caller can
    // check the result straight away.
    QWheelEvent event(at, form.Image1->mapToGlobal(at), QPoint(), QPoint(0, angle_delta), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(form.Image1, &event);
}

// A ring one view pixel outside the blocks of the screen pixels from `first` to `last` (inclusive),
// in a view of `device_view` at `zoom` centred on `pointer`, as a set of view pixels.
std::set<std::pair<int, int>> ring_pixels(QSize device_view, int zoom, core::Point pointer, core::Point first,
                                          core::Point last)
{
    const int left_screen = pointer.x - device_view.width() / 2 / zoom;
    const int top_screen = pointer.y - device_view.height() / 2 / zoom;
    // Left and top lie one pixel before the first block, right and bottom one pixel after the
    // last. In a view 200 wide at zoom 4 with the pointer at 100, left_screen is 75; screen
    // columns 99 to 101 fill view columns 96 to 107, so the ring's sides are columns 95 and 108.
    const int left = (first.x - left_screen) * zoom - 1;
    const int top = (first.y - top_screen) * zoom - 1;
    const int right = (last.x - left_screen + 1) * zoom;
    const int bottom = (last.y - top_screen + 1) * zoom;
    std::set<std::pair<int, int>> ring;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            const bool edge = x == left || x == right || y == top || y == bottom;
            // A ring that is partly outside the view keeps just its visible pixels, and one wholly
            // outside gives an empty set.
            if (edge && x >= 0 && y >= 0 && x < device_view.width() && y < device_view.height()) {
                ring.insert({x, y});
            }
        }
    }
    return ring;
}

// Where `shown` differs from `plain`, and whether every such pixel is a ring's: black over a light
// pixel of `plain`, white over a dark one.
std::set<std::pair<int, int>> marked_pixels(const QImage& shown, const QImage& plain)
{
    std::set<std::pair<int, int>> marked;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb under = plain.pixel(x, y);
            // No ring pixel is lost here: black is drawn only where the brightness is at least 128
            // and white only where it is below, so a correctly drawn mark differs from what lies
            // under it.
            if (shown.pixel(x, y) == under) {
                continue;
            }
            // The weights add up to 256, so the brightness stays within 0 to 255. For 30, 160, 60
            // it is (2310 + 24000 + 1740) / 256 = 109, which is dark and calls for white.
            const bool light = (77 * qRed(under) + 150 * qGreen(under) + 29 * qBlue(under)) / 256 >= 128;
            EXPECT_EQ(shown.pixel(x, y), light ? 0xFF000000u : 0xFFFFFFFFu) << "at " << x << "," << y;
            // Recorded even when the colour check above fails, so the caller's comparison of
            // positions still covers this pixel.
            marked.insert({x, y});
        }
    }
    return marked;
}

class InspectorTest : public FormTest {
protected:
    // Width() and Height() count device pixels, as the bitmap does, unlike Qt's logical width()
    // and height(). Needs a window, so call it after make_form.
    QSize device_view_size() const { return {m_form->Image1->Width(), m_form->Image1->Height()}; }
};

TEST_F(InspectorTest, ReadoutAndCopyShowTheChosenFormat)
{
    // Pointers to members let the table name menu items before any window exists; each is resolved
    // against the form in the loop. The readout and the copy have separate columns because RGB
    // shows its channels but copies as hex.
    struct Case {
        QAction* TForm1::*item;
        const char* readout;
        const char* copied;
    };
    // 30, 160, 60: hue 60·((60−30)/130 + 2) = 133.8, lightness 190/510, saturation 130/190 (HSL)
    // and 130/160 (HSV), value 160/255.
    const Case cases[] = {
        {&TForm1::Hex1, "#1EA03C", "#1EA03C"},
        {&TForm1::HSL1, "hsl(134, 68%, 37%)", "hsl(134, 68%, 37%)"},
        {&TForm1::HSV1, "hsv(134, 81%, 63%)", "hsv(134, 81%, 63%)"},
        {&TForm1::Float1, "0.118, 0.627, 0.235", "0.118, 0.627, 0.235"},
        {&TForm1::OKLCH1, "oklch(61.8% 0.176 146.3)", "oklch(61.8% 0.176 146.3)"},
        {&TForm1::RGB1, "R:30 G:160 B:60", "#1EA03C"},
    };
    TForm1& form = make_form(true);
    m_display->set_pixel(kPointer, 0xFF1EA03Cu);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.readout);
        (form.*c.item)->trigger();
        EXPECT_TRUE((form.*c.item)->isChecked());
        // The pixel was painted after the window was shown, so the first case needs a tick to read
        // it.
        tick();
        EXPECT_EQ(form.Panel1->text(), c.readout);
        form.CopyColorValue1->trigger();
        EXPECT_EQ(clipboard_text(), c.copied);
    }

    // A frozen readout takes a new format at once; without the readout the copy still takes it.
    form.LockView1->trigger();
    // The loop ended on RGB, so this is a real change of format, and with no tick before the check
    // only the action itself can have updated the text.
    form.HSL1->trigger();
    EXPECT_EQ(form.Panel1->text(), "hsl(134, 68%, 37%)");
    form.LockView1->trigger();
    form.ShowRGBValue1->trigger();
    form.CopyColorValue1->trigger();
    EXPECT_EQ(clipboard_text(), "hsl(134, 68%, 37%)");
}

TEST_F(InspectorTest, ReadoutIsTheMeanOfTheSampleSquareWithoutPixelsOffTheDesktop)
{
    struct Case {
        QAction* TForm1::*item;
        int size;
    };
    // At a corner of the desktop just the quadrant towards its inside counts: 4 of 9 pixels, 9 of
    // 25 and 16 of 49. Dividing by the full square would make those means too dark.
    const Case sizes[] = {{&TForm1::Sample3x3, 3}, {&TForm1::Sample5x5, 5}, {&TForm1::Sample7x7, 7}};
    // The middle, the desktop's top-left pixel and its bottom-right one.
    const core::Point points[] = {
        kPointer,
        kDesktopOrigin,
        {kDesktopOrigin.x + kDesktopWidth - 1, kDesktopOrigin.y + kDesktopHeight - 1}};
    TForm1& form = make_form(true);
    form.Hex1->trigger();
    for (const Case& c : sizes) {
        (form.*c.item)->trigger();
        for (const core::Point at : points) {
            SCOPED_TRACE(::testing::Message() << c.size << " at " << at.x << "," << at.y);
            m_display->place_pointer(at);
            tick();
            EXPECT_EQ(form.Panel1->text(), mean_hex(at, c.size));
            form.CopyColorValue1->trigger();
            EXPECT_EQ(clipboard_text(), mean_hex(at, c.size));
        }
    }
    // Without the readout the copy reads the square there and then.
    form.ShowRGBValue1->trigger();
    // No tick follows the move, so a copy taken from the last sample would still give the colour
    // of the bottom-right corner. The size is 7, left by the last round of the loop.
    m_display->place_pointer(kPointer);
    form.CopyColorValue1->trigger();
    EXPECT_EQ(clipboard_text(), mean_hex(kPointer, 7));
}

TEST_F(InspectorTest, CtrlWheelStepsTheSampleSizeAndLeavesTheZoom)
{
    TForm1& form = make_form(true);
    // Each pair is a wheel angle and the size expected after it, starting from 1. 240 is two
    // steps, from 3 to 7; another 120 stays at 7. The two turns of -60 add up to one step, so the
    // first leaves 5 and the second gives 3. -480 is four steps but stops at 1.
    const std::pair<int, int> turns[] = {{120, 3}, {240, 7}, {120, 7}, {-120, 5},
                                         {-60, 5}, {-60, 3}, {-480, 1}};
    for (const auto& [delta, size] : turns) {
        SCOPED_TRACE(delta);
        turn_wheel(form, delta, Qt::ControlModifier);
        EXPECT_EQ(form.sample_size(), size);
        EXPECT_EQ(magnifier.zoom_factor, 1);
    }
    EXPECT_TRUE(form.Sample1x1->isChecked());
    // The steps beyond the smallest size must not be saved up: a single notch back has to reach 3
    // at once.
    turn_wheel(form, 120, Qt::ControlModifier);
    EXPECT_TRUE(form.Sample3x3->isChecked());
    EXPECT_FALSE(form.Sample1x1->isChecked());
}

TEST_F(InspectorTest, SampleSquareAndAnchorAreOutlinedInTheViewButNotInThePicture)
{
    TForm1& form = make_form(true);
    form.N41->trigger();
    form.Sample3x3->trigger();
    tick();
    const QSize device_view = device_view_size();
    // The outlines are drawn on bitmap() alone; picture() must stay the plain magnification.
    EXPECT_EQ(marked_pixels(form.Image1->bitmap(), expected_view(device_view, 4, kPointer)),
              ring_pixels(device_view, 4, kPointer, {kPointer.x - 1, kPointer.y - 1},
                          {kPointer.x + 1, kPointer.y + 1}));
    EXPECT_EQ(form.Image1->picture(), expected_view(device_view, 4, kPointer));

    // The anchor stays where it was set while the pointer moves on; the grid goes under the rings.
    form.MeasureDistance1->trigger();
    // Three columns to the right keep the two rings apart: the anchor's ring ends at view column
    // (101 - left) * 4, and the square's begins at (102 - left) * 4 - 1, three pixels further on.
    const core::Point moved{kPointer.x + 3, kPointer.y + 2};
    m_display->place_pointer(moved);
    form.PixelGrid1->trigger();
    tick();
    // The grid is switched off again without a tick, so any grid line that stayed behind would
    // appear among the marked pixels.
    form.PixelGrid1->trigger();
    auto expected =
        ring_pixels(device_view, 4, moved, {moved.x - 1, moved.y - 1}, {moved.x + 1, moved.y + 1});
    expected.merge(ring_pixels(device_view, 4, moved, kPointer, kPointer));
    EXPECT_EQ(marked_pixels(form.Image1->bitmap(), expected_view(device_view, 4, moved)), expected);
    EXPECT_EQ(form.Image1->picture(), expected_view(device_view, 4, moved));

    // Both go at once, though the screen did not change.
    form.MeasureDistance1->trigger();
    form.Sample1x1->trigger();
    EXPECT_EQ(form.Image1->bitmap(), expected_view(device_view, 4, moved));
}

TEST_F(InspectorTest, AnchorOutsideTheViewIsNotMarked)
{
    TForm1& form = make_form(true);
    form.N81->trigger();
    form.MeasureDistance1->trigger();
    // At zoom 8 the anchor lies 300 * 8 = 2400 view pixels left of the centre, far beyond the
    // window's edge. The sample size is still 1, which has no outline, so the bitmap must equal
    // the plain picture.
    const core::Point far{kPointer.x + 300, kPointer.y};
    m_display->place_pointer(far);
    tick();
    EXPECT_EQ(form.Image1->bitmap(), expected_view(device_view_size(), 8, far));
}

TEST_F(InspectorTest, CaptionMeasuresFromTheAnchorWhileItIsSet)
{
    TForm1& form = make_form(true);
    tick();
    form.MeasureDistance1->trigger();
    EXPECT_TRUE(form.MeasureDistance1->isChecked());
    EXPECT_EQ(caption(), QString::fromUtf8("X:100 Y:80  Δ 0,0  0.0  0.0°"));
    // Arrow keys step the pointer as always; the caption follows at once.
    form.step_pointer(core::StepDirection::Left, false);
    form.step_pointer(core::StepDirection::Left, false);
    // The second argument makes this a step of 10 pixels instead of 1: together the four steps
    // move the pointer by -3, 10.
    form.step_pointer(core::StepDirection::Down, true);
    form.step_pointer(core::StepDirection::Left, false);
    // The distance is the square root of 9 + 100, about 10.4. Screen y grows downwards but the
    // angle runs anticlockwise from the right, so down and slightly left is 180 + 73.3 = 253.3
    // degrees.
    EXPECT_EQ(caption(), QString::fromUtf8("X:97 Y:90  Δ -3,10  10.4  253.3°"));
    // The desktop's bottom-left pixel, which gives a negative coordinate in the caption.
    m_display->place_pointer({-40, 449});
    tick();
    EXPECT_EQ(caption(), QString::fromUtf8("X:-40 Y:449  Δ -140,369  394.7  249.2°"));

    form.MeasureDistance1->trigger();
    EXPECT_FALSE(form.MeasureDistance1->isChecked());
    EXPECT_EQ(caption(), "X:-40 Y:449");
}

TEST_F(InspectorTest, HeldColourShowsTheContrastUntilReleased)
{
    TForm1& form = make_form(true);
    m_display->set_pixel(kPointer, 0xFF777777u);
    const core::Point white{kPointer.x + 50, kPointer.y};
    m_display->set_pixel(white, 0xFFFFFFFFu);
    tick();
    form.HoldColor1->trigger();
    EXPECT_TRUE(form.HoldColor1->isChecked());
    // Grey reads the same in either channel order, so this check does not depend on how ColorRef
    // arranges its bytes.
    EXPECT_EQ(form.held_colour(), core::ColorRef{0x777777u});
    EXPECT_EQ(form.Panel1->text(), "1.00:1 fail");

    m_display->place_pointer(white);
    tick();
    // Contrast is (1 + 0.05) / (0.1845 + 0.05), about 4.478. The text cuts this to 4.47 rather
    // than rounding it. It misses the 4.5 that AA asks of normal text but passes the 3 for large
    // text.
    EXPECT_EQ(form.Panel1->text(), "4.47:1 AA large");
    // The live colour comes first, the held one second.
    EXPECT_EQ(form.Panel1->swatches(), (ui::ReadoutPanel::Swatches{0xFFFFFFu, 0x777777u}));
    // The copy is still the live colour.
    form.CopyColorValue1->trigger();
    EXPECT_EQ(clipboard_text(), "#FFFFFF");

    // Zoom, lock and a new size keep it.
    form.N81->trigger();
    form.LockView1->trigger();
    form.resize(form.width() + 40, form.height() + 30);
    // Delivers the resize while the view is locked, before the lock is released.
    QApplication::processEvents();
    form.LockView1->trigger();
    tick();
    EXPECT_EQ(form.held_colour(), core::ColorRef{0x777777u});
    EXPECT_EQ(form.Panel1->text(), "4.47:1 AA large");

    form.HoldColor1->trigger();
    EXPECT_FALSE(form.HoldColor1->isChecked());
    EXPECT_EQ(form.held_colour(), std::nullopt);
    EXPECT_EQ(form.Panel1->text(), "R:255 G:255 B:255");
    EXPECT_EQ(form.Panel1->swatches(), std::nullopt);
}

TEST_F(InspectorTest, NothingIsHeldWhereTheScreenCannotBeRead)
{
    TForm1& form = make_form(true);
    m_display->set_pointer_screen_readable(false);
    tick();
    form.ShowRGBValue1->trigger();
    form.HoldColor1->trigger();
    // The check mark stands for a held colour, so it must not stay on when there was nothing to
    // hold.
    EXPECT_FALSE(form.HoldColor1->isChecked());
    EXPECT_EQ(form.held_colour(), std::nullopt);
}

// The colours of View ▸ History: the items before the separator, as their texts.
QStringList history_items(const TForm1& form)
{
    QStringList texts;
    for (const QAction* item : form.History1->menu()->actions()) {
        // actions() includes hidden items, so the scan also stops here when the history is empty
        // and the separator is not shown.
        if (item == form.N5) {
            break;
        }
        EXPECT_FALSE(item->icon().isNull()) << item->text().toStdString();
        texts.append(item->text());
    }
    return texts;
}

// Each copy and each hold puts its colour first, once; choosing an item copies it again in the
// current format and moves it up; Clear History empties the list and leaves nothing to export.
TEST_F(InspectorTest, HistoryListsCopiedAndHeldColoursNewestFirst)
{
    TForm1& form = make_form(true);
    EXPECT_EQ(history_items(form), QStringList{});
    EXPECT_FALSE(form.N5->isVisible());
    EXPECT_FALSE(form.ClearHistory1->isEnabled());
    EXPECT_FALSE(form.ExportColors1->isEnabled());

    const core::Point white{kPointer.x + 50, kPointer.y};
    const core::Point grey{kPointer.x + 60, kPointer.y};
    m_display->set_pixel(kPointer, 0xFF1EA03Cu);
    m_display->set_pixel(white, 0xFFFFFFFFu);
    m_display->set_pixel(grey, 0xFF777777u);
    tick();
    form.CopyColorValue1->trigger();
    m_display->place_pointer(white);
    tick();
    form.HoldColor1->trigger();
    // The second trigger releases the colour. Only the hold adds white to the list; the release
    // must not add or move anything.
    form.HoldColor1->trigger();
    m_display->place_pointer(grey);
    tick();
    form.CopyColorValue1->trigger();
    m_display->place_pointer(kPointer);
    tick();
    form.CopyColorValue1->trigger();
    // ColorRef keeps red in the lowest byte, so #1EA03C is 0x3CA01E. The green was copied first
    // and again last, which moves it to the front instead of listing it twice.
    EXPECT_EQ(form.history(), (std::vector<core::ColorRef>{0x3CA01Eu, 0x777777u, 0xFFFFFFu}));
    EXPECT_EQ(history_items(form),
              (QStringList{"R:30 G:160 B:60", "R:119 G:119 B:119", "R:255 G:255 B:255"}));
    EXPECT_TRUE(form.N5->isVisible());
    EXPECT_TRUE(form.ClearHistory1->isEnabled());
    EXPECT_TRUE(form.ExportColors1->isEnabled());

    form.HSL1->trigger();
    // The items are relabelled by the change of format alone, with the order untouched.
    EXPECT_EQ(history_items(form),
              (QStringList{"hsl(134, 68%, 37%)", "hsl(0, 0%, 47%)", "hsl(0, 0%, 100%)"}));
    // Index 2 is the oldest of the three, white.
    form.History1->menu()->actions().at(2)->trigger();
    EXPECT_EQ(clipboard_text(), "hsl(0, 0%, 100%)");
    EXPECT_EQ(form.history(), (std::vector<core::ColorRef>{0xFFFFFFu, 0x3CA01Eu, 0x777777u}));
    EXPECT_EQ(history_items(form),
              (QStringList{"hsl(0, 0%, 100%)", "hsl(134, 68%, 37%)", "hsl(0, 0%, 47%)"}));

    form.ClearHistory1->trigger();
    EXPECT_EQ(form.history(), std::vector<core::ColorRef>{});
    EXPECT_EQ(history_items(form), QStringList{});
    EXPECT_FALSE(form.ExportColors1->isEnabled());
}

// Sixteen colours at most; the file keeps them across a restart, and what it held that was no
// colour, a repeat or one too many is gone when it is written back.
TEST_F(InspectorTest, HistoryIsKeptInTheSettingsFileAndWrittenBackClean)
{
    // The second entry is the first in capitals, so it counts as a repeat, and a colour name is
    // not accepted: two of the four remain.
    write_settings("[History]\nColors=#1ea03c,#1EA03C,white,#777777\n");
    TForm1& form = make_form(true);
    EXPECT_EQ(form.history(), (std::vector<core::ColorRef>{0x3CA01Eu, 0x777777u}));
    EXPECT_EQ(history_items(form), (QStringList{"R:30 G:160 B:60", "R:119 G:119 B:119"}));
    // The green channel equals x here, so all twenty colours differ. With the two loaded ones that
    // makes 22, of which the newest sixteen stay: x from 19 down to 4.
    for (int x = 0; x < 20; ++x) {
        m_display->place_pointer({x, 0});
        tick();
        form.CopyColorValue1->trigger();
    }
    ASSERT_EQ(form.history().size(), 16U);
    EXPECT_EQ(form.history().front(), core::to_colorref(desktop_colour(19, 0)));
    EXPECT_EQ(form.history().back(), core::to_colorref(desktop_colour(4, 0)));
    // Exiting writes the settings file, which is read back below.
    form.Exit1->trigger();
    std::string colours;
    for (int x = 19; x >= 4; --x) {
        colours +=
            QString("#%1").arg(desktop_colour(x, 0) & 0xFFFFFFu, 6, 16, QChar('0')).toUpper().toStdString();
        colours += x > 4 ? "," : "";
    }
    // The line break at the end of the searched text makes sure that no seventeenth colour
    // follows.
    EXPECT_NE(read_settings().find("[History]\nColors=" + colours + "\n"), std::string::npos)
        << read_settings();
}

// Export Colors saves the history as the type chosen in the dialog, adding its suffix to a name
// without one; a name with a palette suffix of its own says which type it is.
TEST_F(InspectorTest, ExportColorsSavesTheHistoryAsTheChosenType)
{
    write_settings("[History]\nColors=#1EA03C,#FFFFFF\n");
    TForm1& form = make_form(true);
    struct Case {
        int filter;
        std::string typed;
        std::string saved;
        core::PaletteFormat format;
    };
    // The first three rows let the filter choose the type. In the fourth the name's own suffix
    // wins over the filter, whatever its case, and the name is kept as typed. In the last, v2 is
    // no palette suffix, so .json is added after it instead of replacing it.
    const Case cases[] = {
        {0, "colours", "colours.gpl", core::PaletteFormat::Gpl},
        {1, "colours", "colours.css", core::PaletteFormat::Css},
        {2, "colours", "colours.json", core::PaletteFormat::Json},
        {0, "named.JSON", "named.JSON", core::PaletteFormat::Json},
        {2, "named.v2", "named.v2.json", core::PaletteFormat::Json},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const QString typed = QString::fromStdString((m_directory / c.typed).string());
        // Set up before the export is triggered, because that call returns only after the dialog
        // has closed. The captured references are still valid, as the action runs during that
        // call.
        on_next_modal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr) << modal->metaObject()->className();
            EXPECT_EQ(dialog, form.ExportDialog1);
            dialog->selectNameFilter(dialog->nameFilters().at(c.filter));
            // The object name belongs to the line edit of Qt's own file dialog; a native dialog
            // has no such child.
            auto* name_edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name_edit, nullptr);
            name_edit->setText(typed);
            // QFileDialog makes done() protected, while QDialog has it public. The call is
            // virtual, so it still reaches the file dialog, but skips the checks of accept().
            static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
        });
        form.ExportColors1->trigger();
        std::ifstream file(m_directory / c.saved, std::ios::binary);
        ASSERT_TRUE(file.good());
        // The extra parentheses keep this from being parsed as a function declaration.
        const std::string saved((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(saved, core::palette_text(form.history(), c.format));
        // Removed so that no later round can pass on a file left by this one.
        std::filesystem::remove(m_directory / c.saved);
    }
}

TEST_F(InspectorTest, StoredReadoutKeysReadBackOrFallBackToTheDefaults)
{
    struct Case {
        std::string keys;
        core::ColorFormat format;
        int size;
        const char* written;
    };
    // Each key falls back by itself: hsv survives next to the bad size 5x, which is not read as 5.
    // Format names must be in lower case, and a size of 4 is refused rather than moved to a
    // neighbour.
    const Case cases[] = {
        {"ColorFormat=float\nSampleSize=7\n", core::ColorFormat::Float, 7,
         "ColorFormat=float\nSampleSize=7\n"},
        {"ColorFormat=hex\nSampleSize=3\n", core::ColorFormat::Hex, 3, "ColorFormat=hex\nSampleSize=3\n"},
        {"ColorFormat=cmyk\nSampleSize=4\n", core::ColorFormat::Rgb, 1, "ColorFormat=rgb\nSampleSize=1\n"},
        {"ColorFormat=HSL\nSampleSize=abc\n", core::ColorFormat::Rgb, 1, "ColorFormat=rgb\nSampleSize=1\n"},
        {"ColorFormat=\t\nSampleSize=\t\n", core::ColorFormat::Rgb, 1, "ColorFormat=rgb\nSampleSize=1\n"},
        {"ColorFormat=hsv\nSampleSize=5x\n", core::ColorFormat::Hsv, 1, "ColorFormat=hsv\nSampleSize=1\n"},
        // A key the file lacks comes after those it has.
        {"SampleSize=-3\n", core::ColorFormat::Rgb, 1, "SampleSize=1\nColorFormat=rgb\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // Written before make_form, because showing the window loads the file.
        write_settings("[Default]\nSettings=0115H1\nGrid=0\n" + c.keys);
        TForm1& form = make_form(true);
        EXPECT_EQ(form.colour_format(), c.format);
        EXPECT_EQ(form.sample_size(), c.size);
        form.Exit1->trigger();
        // Comparing the whole file also proves that the other keys keep their place and value, and
        // that the position goes into a section of its own at the end.
        EXPECT_EQ(read_settings(), "[Default]\nSettings=0115H1\nGrid=0\n" + std::string(c.written) +
                                       "\n[Position]\nLeft=0\nTop=0\nHeight=227\nwidth=208\n");
    }
}

}  // namespace
}  // namespace vistrel::test
