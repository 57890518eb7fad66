/*
 * Drives the form's menu commands and checks what they leave behind: zoom and capture size, timer
 * interval, crosshair position, clipboard, saved files and the calls that put the window on top or
 * take it off. Commands run either through the form's own methods or by triggering the menu
 * action, and tick() then makes the form refresh. A command that opens a modal box does not return
 * until the box closes, so on_next_modal must be given its handler before the command is
 * triggered.
 */
#include "tests/form/form_fixture.h"

#include "platform/version.h"
#include "ui/bevel.h"
#include "ui/view_image.h"

#include <gmock/gmock.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

namespace vistrel::test {
namespace {

QSize device_view_of(const TForm1& form)
{
    return {form.Image1->Width(), form.Image1->Height()};
}

// The capture is the view divided by the zoom, rounded up so that the last, partly shown source
// pixel is still captured: at zoom 8, 163 / 8 = 20.4 gives 21 and 129 / 8 = 16.1 gives 17.
TEST_F(FormTest, ZoomCommandRecomputesCaptureAndKeepsView)
{
    struct Case {
        QAction* TForm1::*item;
        int zoom;
        QSize capture;
    };
    TForm1& form = make_form();
    for (const Case& c : {Case{&TForm1::N81, 8, {21, 17}}, Case{&TForm1::N21, 2, {82, 65}},
                          Case{&TForm1::N41, 4, {41, 33}}, Case{&TForm1::N11, 1, {163, 129}}}) {
        SCOPED_TRACE(c.zoom);
        const int bitmaps = m_display->bitmaps_created();
        form.changezoomfactor(form.*c.item);
        EXPECT_EQ(magnifier.zoom_factor, c.zoom);
        EXPECT_EQ(QSize(magnifier.src_width, magnifier.src_height), c.capture);
        EXPECT_EQ(
            QSize(form.refresh_cycle()->mem_bitmap().width(), form.refresh_cycle()->mem_bitmap().height()),
            c.capture);
        // One new bitmap for each change of zoom; a second one would mean the capture size was
        // worked out twice.
        EXPECT_EQ(m_display->bitmaps_created(), bitmaps + 1);
        EXPECT_TRUE((form.*c.item)->isChecked());
        EXPECT_EQ(device_view_of(form), QSize(163, 129));
        tick();
        EXPECT_EQ(form.Image1->bitmap(), expected_view(QSize(163, 129), c.zoom, {100, 80}));
    }
    // Choosing another factor has to clear the mark on the earlier one.
    EXPECT_FALSE(form.N81->isChecked());
}

TEST_F(FormTest, ZoomFromSomethingOtherThanAMenuItemIsAnInvalidCast)
{
    TForm1& form = make_form();
    QObject not_an_item;
    EXPECT_THROW(form.changezoomfactor(&not_an_item), std::runtime_error);
    EXPECT_THAT([&] { form.changezoomfactor(form.Timer1); },
                ::testing::ThrowsMessage<std::runtime_error>(::testing::StrEq("Invalid class typecast")));
    // Neither failed call may have touched the zoom, so the sender has to be checked before any
    // state changes.
    EXPECT_EQ(magnifier.zoom_factor, 1);
}

// Some desktops add accelerator markers to every menu item; the zoom still comes from the digit
// the user reads, and the border letter stored with the settings stays 'H' or 'S'.
TEST_F(FormTest, CaptionsWithAcceleratorMarkersStillGiveZoomAndBorderLetter)
{
    TForm1& form = make_form(true);
    form.N41->setText(QStringLiteral("&4"));
    form.changezoomfactor(form.N41);
    EXPECT_EQ(magnifier.zoom_factor, 4);
    // A doubled ampersand stands for a literal one, so this caption reads "&2" to the user. That
    // is no number, and the zoom stays at 4.
    form.N21->setText(QStringLiteral("&&2"));
    EXPECT_THAT(
        [&] { form.changezoomfactor(form.N21); },
        ::testing::ThrowsMessage<std::runtime_error>(::testing::HasSubstr("'&2' is not a valid integer")));
    EXPECT_EQ(magnifier.zoom_factor, 4);

    form.ToggleBorder1Click();
    // The letter is taken from the caption, so the marker has to be skipped here too; otherwise
    // '&' would be stored in place of 'S'.
    form.ToggleBorder1->setText(QStringLiteral("&Show Border"));
    form.save_data();
    EXPECT_NE(read_settings().find("Settings=0145S1"), std::string::npos) << read_settings();
}

TEST_F(FormTest, RateCommandsSetIntervalAndKeepTimerRunning)
{
    struct Case {
        void (TForm1::*command)();
        QAction* TForm1::*item;
        int interval;
    };
    TForm1& form = make_form();
    // Locked first, to show that a change of rate neither unlocks the view nor leaves the timer
    // stopped.
    form.LockView1Click();
    for (const Case& c :
         {Case{&TForm1::Slow1Click, &TForm1::Slow1, 300}, Case{&TForm1::Medium1Click, &TForm1::Medium1, 100},
          Case{&TForm1::Fast1Click, &TForm1::Fast1, 55}}) {
        SCOPED_TRACE(c.interval);
        (form.*c.command)();
        EXPECT_EQ(form.Timer1->interval(), c.interval);
        EXPECT_TRUE(form.Timer1->isActive());
        EXPECT_TRUE((form.*c.item)->isChecked());
        // The next tick comes one whole interval after the command.
        EXPECT_GT(form.Timer1->remainingTime(), c.interval - 20);
    }
    EXPECT_TRUE(form.LockView1->isChecked());
}

// The crosshair starts hidden and the form is resized before it is shown, so its position must
// follow the view even while nobody sees it.
TEST_F(FormTest, CrosshairShownAfterHiddenResizeSitsAtTheCentre)
{
    TForm1& form = make_form(true);
    form.resize(form.width() + 40, form.height() + 20);
    QApplication::processEvents();
    form.Crosshairs1Click();
    EXPECT_TRUE(form.Bevel1->isVisible());
    EXPECT_TRUE(form.Bevel2->isVisible());
    const QSize device_view = device_view_of(form);
    EXPECT_EQ(form.Bevel1->pos(), QPoint(device_view.width() / 2 - 1, device_view.height() / 2 - 10));
    EXPECT_EQ(form.Bevel2->pos(), QPoint(device_view.width() / 2 - 10, device_view.height() / 2 - 1));
    form.Crosshairs1Click();
    EXPECT_FALSE(form.Bevel1->isVisible());
    EXPECT_FALSE(form.Crosshairs1->isChecked());
}

// The readout's 28 pixels go to the view, 129 + 28 = 157, and everything derived from the height
// follows: the capture becomes 157 / 2 rounded up, 79, and the top of Bevel1 157 / 2 rounded down,
// less 10, which is 68. Showing the readout again must restore the first values.
TEST_F(FormTest, HidingTheReadoutGivesItsRoomToTheView)
{
    TForm1& form = make_form();
    form.changezoomfactor(form.N21);
    form.ShowRGBValue1Click();
    EXPECT_FALSE(form.ShowRGBValue1->isChecked());
    EXPECT_TRUE(form.Panel1->isHidden());
    EXPECT_EQ(device_view_of(form), QSize(163, 157));
    EXPECT_EQ(QSize(magnifier.src_width, magnifier.src_height), QSize(82, 79));
    EXPECT_EQ(form.refresh_cycle()->mem_bitmap().height(), 79);
    EXPECT_EQ(form.Bevel1->pos(), QPoint(80, 68));

    form.ShowRGBValue1Click();
    EXPECT_FALSE(form.Panel1->isHidden());
    EXPECT_EQ(device_view_of(form), QSize(163, 129));
    EXPECT_EQ(QSize(magnifier.src_width, magnifier.src_height), QSize(82, 65));
    EXPECT_EQ(form.Bevel1->pos(), QPoint(80, 54));
}

TEST_F(FormTest, CopyPutsTheFrozenViewOnTheClipboard)
{
    TForm1& form = make_form();
    tick();
    form.LockView1Click();
    // A deep copy, so that later drawing into the view's bitmap cannot change the expected picture
    // as well.
    const QImage frozen = form.Image1->bitmap().copy();
    m_display->place_pointer({10, 10});
    tick();
    form.Copy1Click();
    // QImage equality compares formats too, and the clipboard may hand back another one, hence the
    // conversion.
    EXPECT_EQ(QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), frozen);
}

class SaveTest : public FormTest {
protected:
    // Answers the next save dialog with `name`, or cancels it when `name` is empty.
    void answer_save_dialog(const QString& name, QString* offered_name = nullptr)
    {
        // The handler runs after this function has returned, so the name is captured by value; the
        // string behind offered_name has to live until the dialog has been answered.
        on_next_modal([name, offered_name](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr) << modal->metaObject()->className();
            auto* name_edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name_edit, nullptr);
            // Read before the new name is typed, while the field still holds what the form
            // proposed.
            if (offered_name != nullptr) {
                *offered_name = name_edit->text();
            }
            if (name.isEmpty()) {
                dialog->reject();
                return;
            }
            // Typed as a user would; the dialog adds the default extension.
            name_edit->setText(name);
            // QFileDialog makes done() protected, but it is public in QDialog, hence the cast. The
            // call is virtual, so QFileDialog's own version still runs, without going through
            // accept().
            static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
        });
    }

    // Returns the text of the next error box and closes it.
    QString take_error_box()
    {
        QString text;
        bool shown = false;
        on_next_modal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            text = box->text();
            shown = true;
            EXPECT_EQ(box->windowTitle(), "Vistrel");
            EXPECT_EQ(box->icon(), QMessageBox::Critical);
            box->accept();
        });
        // The save has already returned by now, so the box can only be reached by running events.
        // The loop is bounded so that a missing box yields an empty text and a failed comparison,
        // not a hang.
        for (int i = 0; i < 200 && !shown; ++i) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return text;
    }

    // Needs make_form() first, and a handler for the dialog, since the trigger blocks while the
    // dialog is open.
    void save_through_menu() { m_form->Savetofile1->trigger(); }
};

TEST_F(SaveTest, SavesTheViewAsBmpAddingTheExtension)
{
    TForm1& form = make_form();
    tick();
    form.AlwaysonTop1Click();
    m_window_calls.clear();
    const QString name = QString::fromStdString((m_directory / "picture").string());
    answer_save_dialog(name);
    save_through_menu();
    ASSERT_TRUE(QFile::exists(name + ".bmp"));
    QImage saved(name + ".bmp");
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), form.Image1->bitmap());
    EXPECT_EQ(m_window_calls, (std::vector<std::string>{"topmost off", "topmost on"}));

    // The next dialog offers the name chosen last, and saving again replaces the file silently.
    QString offered;
    // Moving the pointer changes the view, so the second save has to write a different picture to
    // pass.
    m_display->place_pointer({0, 0});
    tick();
    answer_save_dialog(name + ".bmp", &offered);
    save_through_menu();
    EXPECT_EQ(offered, "picture.bmp");
    EXPECT_EQ(QImage(name + ".bmp").convertToFormat(QImage::Format_RGB32), form.Image1->bitmap());
}

TEST_F(SaveTest, CancelledDialogStillPutsWindowOnTop)
{
    TForm1& form = make_form();
    form.AlwaysonTop1Click();
    m_window_calls.clear();
    answer_save_dialog(QString());
    save_through_menu();
    EXPECT_EQ(m_window_calls, (std::vector<std::string>{"topmost off", "topmost on"}));
    EXPECT_TRUE(std::filesystem::is_empty(m_directory));
}

// The two tests above click AlwaysonTop1 once and this one leaves it alone, yet all three expect
// "topmost on": a save ends with the window on top whichever way the item is set. The about box,
// tested next, follows the item.
TEST_F(SaveTest, FailedSaveReportsErrorAndStillPutsWindowOnTop)
{
    make_form();
    tick();
    m_window_calls.clear();
    // The directory "missing" is never created, so the file cannot be opened for writing.
    const QString name = QString::fromStdString((m_directory / "missing" / "picture.bmp").string());
    answer_save_dialog(name);
    save_through_menu();
    EXPECT_EQ(take_error_box(), "Cannot create file " + name + ".");
    EXPECT_EQ(m_window_calls, (std::vector<std::string>{"topmost off", "topmost on"}));
}

TEST_F(SaveTest, AboutBoxLeavesWindowOnTopOnlyWhenAskedTo)
{
    TForm1& form = make_form();
    for (const bool always_on_top : {true, false}) {
        SCOPED_TRACE(always_on_top);
        // The click toggles the item, so it is made only when the state differs from the one
        // wanted.
        if (form.AlwaysonTop1->isChecked() != always_on_top) {
            form.AlwaysonTop1Click();
        }
        m_window_calls.clear();
        QString text;
        on_next_modal([&text](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->windowTitle(), "Vistrel");
            EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
            text = box->text();
            box->accept();
        });
        form.About1->trigger();
        EXPECT_TRUE(text.startsWith(QString::fromStdString(vistrel::platform::version_line()) + "\n\n"))
            << text.toStdString();
        EXPECT_TRUE(text.contains("GNU General Public License, version 3 or any later version"));
        const std::vector<std::string> expected = always_on_top
                                                      ? std::vector<std::string>{"topmost off", "topmost on"}
                                                      : std::vector<std::string>{"topmost off"};
        EXPECT_EQ(m_window_calls, expected);
    }
}

TEST_F(FormTest, RefreshGoesOnWhileAModalBoxIsOpen)
{
    TForm1& form = make_form(true);
    int captions_seen = 0;
    on_next_modal([&](QWidget* modal) {
        const int captures = m_display->captures();
        m_display->place_pointer({33, 44});
        // The modal is the timer's context, so the callback is dropped if the box goes away first.
        // It outlives the handler, which is why the handler's own locals, modal and captures, are
        // copied, while captions_seen belongs to the test and may be taken by reference.
        QTimer::singleShot(200, modal, [&, modal, captures] {
            captions_seen = m_display->captures() - captures;
            EXPECT_EQ(caption(), "X:33 Y:44");
            modal->close();
        });
    });
    form.About1->trigger();
    // Read only after the trigger has returned, when the box is closed and the count has been
    // stored. One capture within the 200 ms is enough.
    EXPECT_GT(captions_seen, 0);
}

}  // namespace
}  // namespace vistrel::test
