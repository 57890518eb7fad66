#include "ui/unit1.h"

#include "core/colour_format.h"
#include "core/menu_text.h"
#include "core/readout_text.h"
#include "core/sample_area.h"
#include "core/zoom_steps.h"
#include "platform/formats/bmp_writer.h"
#include "platform/message_box.h"
#include "platform/version.h"
#include "ui/bevel.h"
#include "ui/view_image.h"

#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <cctype>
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

// The format a Color Format item stands for: its caption without spaces, in lower case, is the
// format's word in the settings file.
std::optional<vistrel::core::ColorFormat> format_of(const QAction& item)
{
    std::string word = vistrel::core::strip_accelerators(item.text().toStdString());
    std::erase(word, ' ');
    std::ranges::transform(word, word.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return vistrel::core::format_from_key(word);
}

// The side a Sample Size item stands for: the number its caption starts with ("3×3").
std::optional<int> sample_size_of(const QAction& item)
{
    const std::string caption = vistrel::core::strip_accelerators(item.text().toStdString());
    int side = 0;
    const auto [end, error] = std::from_chars(caption.data(), caption.data() + caption.size(), side);
    if (error != std::errc() || !vistrel::core::is_sample_size(side)) {
        return std::nullopt;
    }
    return side;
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

// The credit line carries the licence, in the box's word wrap.
QString about_text()
{
    return QString::fromStdString(vistrel::platform::version_line()) +
           QStringLiteral("\r"
                          "\r"
                          "Written by the Vistrel developers. Free software under the GNU General Public "
                          "License, version 3 or any later version; there is no warranty.\r"
                          "vistrel@example.org\r"
                          "https://vistrel.example.org/\r");
}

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

void TForm1::Image1MouseWheel(int angle_delta, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & Qt::ControlModifier) {
        const vistrel::core::WheelTurn turn = vistrel::core::turn_wheel(m_sample_wheel_pending, angle_delta);
        m_sample_wheel_pending = turn.pending;
        const int size = vistrel::core::next_sample_size(m_sample_size, turn.notches);
        if (size != m_sample_size) {
            changesamplesize(sample_size_item(size));
        }
        return;
    }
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

QAction* TForm1::colour_format_item(vistrel::core::ColorFormat format) const
{
    const QList<QAction*> items = RGB1->actionGroup()->actions();
    const auto found =
        std::ranges::find_if(items, [format](QAction* item) { return format_of(*item) == format; });
    return found == items.end() ? nullptr : *found;
}

QAction* TForm1::sample_size_item(int size) const
{
    const QList<QAction*> items = Sample1x1->actionGroup()->actions();
    const auto found =
        std::ranges::find_if(items, [size](QAction* item) { return sample_size_of(*item) == size; });
    return found == items.end() ? nullptr : *found;
}

void TForm1::changecolorformat(QObject* Sender)
{
    auto* item = qobject_cast<QAction*>(Sender);
    const auto format = item != nullptr ? format_of(*item) : std::nullopt;
    if (!format) {
        throw std::runtime_error("Invalid class typecast");
    }
    m_colour_format = *format;
    item->setChecked(true);
    refresh_readout();
}

void TForm1::changesamplesize(QObject* Sender)
{
    auto* item = qobject_cast<QAction*>(Sender);
    const auto size = item != nullptr ? sample_size_of(*item) : std::nullopt;
    if (!size) {
        throw std::runtime_error("Invalid class typecast");
    }
    m_sample_size = *size;
    item->setChecked(true);
    // The square's outline follows at once; its colour comes with the next reading of the screen.
    if (refresh_marks()) {
        Image1->show_bitmap();
    }
}

void TForm1::HoldColor1Click()
{
    if (m_held_colour) {
        m_held_colour.reset();
    } else {
        // The colour the readout shows, as Copy Color Value takes it.
        std::optional<vistrel::core::ColorRef> colour;
        if (!Panel1->isHidden()) {
            colour = m_refresh->last_colour();
        }
        if (!colour) {
            colour = m_refresh->colour_under_pointer(m_sample_size);
        }
        if (colour && *colour != vistrel::core::kNoColor) {
            m_held_colour = colour;
        }
    }
    HoldColor1->setChecked(m_held_colour.has_value());
    refresh_readout();
}

void TForm1::MeasureDistance1Click()
{
    if (m_anchor) {
        m_anchor.reset();
    } else {
        m_anchor = m_refresh->screen_dc().cursor_pos();
    }
    MeasureDistance1->setChecked(m_anchor.has_value());
    if (refresh_marks()) {
        Image1->show_bitmap();
    }
    // The caption shows the measurement, or no longer, at once rather than a tick later.
    Timer1Timer();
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
        colour = m_refresh->colour_under_pointer(m_sample_size);
    }
    if (!colour) {
        // No colour is known there; the caption says why.
        return;
    }
    QGuiApplication::clipboard()->setText(
        QString::fromStdString(vistrel::core::copied_colour_text(*colour, m_colour_format)));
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

void TForm1::ShareScreenAgain1Click()
{
    ShareScreenAgain1->setVisible(false);
    m_refresh->screen_dc().share_again();
}

void TForm1::About1Click()
{
    set_topmost(false);
    vistrel::platform::ShowMessage(about_text());
    if (AlwaysonTop1->isChecked()) {
        set_topmost(true);
    }
}

void TForm1::Exit1Click()
{
    close();
}
