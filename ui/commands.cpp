#include "ui/unit1.h"

#include "core/menu_text.h"
#include "core/readout_text.h"
#include "core/zoom_steps.h"
#include "platform/formats/bmp_writer.h"
#include "platform/message_box.h"
#include "ui/bevel.h"
#include "ui/view_image.h"

#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QTimer>

#include <charconv>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

// A caption read as a decimal integer, as the run-time library's conversion reads it, without
// the accelerator markers a desktop may have added.
int caption_to_int(const QString& caption)
{
    const QByteArray text =
        QByteArray::fromStdString(vistrel::core::strip_accelerators(caption.toStdString()));
    int value = 0;
    const char* first = text.constData();
    const char* last = first + text.size();
    if (!text.isEmpty() && *first == '+') {
        ++first;
    }
    const auto [end, error] = std::from_chars(first, last, value);
    if (text.isEmpty() || error != std::errc() || end != last) {
        throw std::runtime_error("'" + text.toStdString() + "' is not a valid integer value");
    }
    return value;
}

// The item of the zoom group whose caption shows `zoom_factor`; null when none does.
QAction* zoom_item(const QActionGroup& group, int zoom_factor)
{
    const std::string caption = std::to_string(zoom_factor);
    for (QAction* item : group.actions()) {
        if (vistrel::core::strip_accelerators(item->text().toStdString()) == caption) {
            return item;
        }
    }
    return nullptr;
}

// Puts the window back on top when the save command ends, however it ends.
class TopmostAgain final {
public:
    explicit TopmostAgain(TForm1& form) : m_form(form) {}
    TopmostAgain(const TopmostAgain&) = delete;
    TopmostAgain& operator=(const TopmostAgain&) = delete;
    ~TopmostAgain() { m_form.set_topmost(true); }

private:
    TForm1& m_form;
};

const QString kAboutText = QStringLiteral("Vistrel 1.0\r"
                                          "\r"
                                          "Written by the Vistrel developers\r"
                                          "vistrel@example.org\r"
                                          "https://vistrel.example.org/\r");

}  // namespace

void TForm1::changezoomfactor(QObject* Sender)
{
    auto* item = qobject_cast<QAction*>(Sender);
    if (item == nullptr) {
        throw std::runtime_error("Invalid class typecast");
    }
    magnifier.zoom_factor = caption_to_int(item->text());
    update_capture_size();
    rebuild_mem_bitmap();
    item->setChecked(true);
}

void TForm1::Image1MouseWheel(int angle_delta)
{
    const vistrel::core::WheelTurn turn = vistrel::core::turn_wheel(m_wheel_pending, angle_delta);
    m_wheel_pending = turn.pending;
    const int zoom = vistrel::core::next_zoom_factor(magnifier.zoom_factor, turn.notches);
    if (zoom == magnifier.zoom_factor) {
        return;
    }
    // As if the user had chosen the item: the radio mark follows and the capture is rebuilt.
    if (QAction* item = zoom_item(*N11->actionGroup(), zoom)) {
        changezoomfactor(item);
    }
}

void TForm1::set_rate(QAction* item, vistrel::core::Rate rate)
{
    item->setChecked(true);
    Timer1->stop();
    Timer1->setInterval(vistrel::core::interval_of(rate));
    Timer1->start();
}

void TForm1::Slow1Click()
{
    set_rate(Slow1, vistrel::core::Rate::Slow);
}

void TForm1::Medium1Click()
{
    set_rate(Medium1, vistrel::core::Rate::Medium);
}

void TForm1::Fast1Click()
{
    set_rate(Fast1, vistrel::core::Rate::Fast);
}

void TForm1::Crosshairs1Click()
{
    Crosshairs1->setChecked(!Crosshairs1->isChecked());
    Bevel1->setVisible(Crosshairs1->isChecked());
    Bevel2->setVisible(Crosshairs1->isChecked());
    paintcrosshairs();
}

void TForm1::LockView1Click()
{
    LockView1->setChecked(!LockView1->isChecked());
}

void TForm1::ShowRGBValue1Click()
{
    ShowRGBValue1->setChecked(!ShowRGBValue1->isChecked());
    Panel1->setVisible(ShowRGBValue1->isChecked());
    align_controls();
    FormResize();
    update();
}

void TForm1::PixelGrid1Click()
{
    PixelGrid1->setChecked(!PixelGrid1->isChecked());
    Image1->set_pixel_grid(PixelGrid1->isChecked());
}

void TForm1::Copy1Click()
{
    QGuiApplication::clipboard()->setImage(Image1->picture());
}

void TForm1::CopyColorValue1Click()
{
    // The colour the readout shows, frozen with the view when it is locked; without the readout,
    // the pixel under the pointer now.
    std::optional<vistrel::core::ColorRef> colour;
    if (!Panel1->isHidden()) {
        colour = m_refresh->last_colour();
    }
    if (!colour) {
        vistrel::platform::Display& display = m_refresh->screen_dc();
        const vistrel::core::Point at = display.cursor_pos();
        if (!display.pointer_screen_readable()) {
            // No colour is known there; the caption says why.
            return;
        }
        colour = display.get_pixel(at);
    }
    QGuiApplication::clipboard()->setText(QString::fromStdString(vistrel::core::hex_colour_text(*colour)));
}

void TForm1::Savetofile1Click()
{
    set_topmost(false);
    const TopmostAgain topmost_again(*this);
    if (!m_last_save_name.isEmpty()) {
        SaveDialog1->selectFile(m_last_save_name);
    }
    if (SaveDialog1->exec() != QDialog::Accepted || SaveDialog1->selectedFiles().isEmpty()) {
        return;
    }
    m_last_save_name = SaveDialog1->selectedFiles().constFirst();
    const int depth = m_refresh ? m_refresh->screen_dc().bits_per_pixel() : 32;
    vistrel::platform::save_bmp(Image1->picture(), m_last_save_name, depth == 24 ? 24 : 32);
}

void TForm1::About1Click()
{
    set_topmost(false);
    vistrel::platform::ShowMessage(kAboutText);
    if (AlwaysonTop1->isChecked()) {
        set_topmost(true);
    }
}

void TForm1::Exit1Click()
{
    close();
}
