#include "ui/unit1.h"

#include "core/colour_format.h"
#include "core/colour_history.h"
#include "core/menu_text.h"
#include "core/readout_text.h"
#include "core/sample_area.h"
#include "core/zoom_steps.h"
#include "platform/formats/bmp_writer.h"
#include "platform/guarded.h"
#include "platform/message_box.h"
#include "platform/version.h"
#include "ui/bevel.h"
#include "ui/save_dialog.h"
#include "ui/view_image.h"

#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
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

// A square of the colour with a grey edge, which shows it against any menu.
QIcon swatch_icon(vistrel::core::ColorRef colour)
{
    constexpr int kSide = 16;
    QPixmap pixmap(kSide, kSide);
    pixmap.fill(QColor(static_cast<int>(colour & 0xFFu), static_cast<int>(colour >> 8 & 0xFFu),
                       static_cast<int>(colour >> 16 & 0xFFu)));
    QPainter painter(&pixmap);
    painter.setPen(QColor(128, 128, 128));
    painter.drawRect(0, 0, kSide - 1, kSide - 1);
    return QIcon(pixmap);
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
    show_history();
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
    } else if (const auto colour = shown_colour()) {
        m_held_colour = colour;
        remember_colour(*colour);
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
    // Nothing is copied where nothing was read; the readout and the caption say why.
    if (const auto colour = shown_colour()) {
        copy_colour(*colour);
    }
}

std::optional<vistrel::core::ColorRef> TForm1::shown_colour()
{
    // A command given before the first tick has read the screen reads it now, as that tick would,
    // so that the colour it takes is the one the readout then shows.
    if (!m_last_place && !LockView1->isChecked()) {
        Timer1Timer();
    }
    return m_refresh->shown_colour(!Panel1->isHidden(), m_sample_size);
}

void TForm1::copy_colour(vistrel::core::ColorRef colour)
{
    QGuiApplication::clipboard()->setText(
        QString::fromStdString(vistrel::core::copied_colour_text(colour, m_colour_format)));
    remember_colour(colour);
}

void TForm1::remember_colour(vistrel::core::ColorRef colour)
{
    vistrel::core::remember_colour(m_history, colour);
    show_history();
}

void TForm1::show_history()
{
    QMenu* menu = History1->menu();
    for (QAction* item : menu->actions()) {
        if (item != N5 && item != ClearHistory1) {
            menu->removeAction(item);
            // It may be the item whose click is running now.
            item->deleteLater();
        }
    }
    QList<QAction*> items;
    for (const vistrel::core::ColorRef colour : m_history) {
        const vistrel::core::ShortText text = vistrel::core::colour_text(colour, m_colour_format);
        auto* item =
            new QAction(swatch_icon(colour), QString::fromUtf8(text.view().data(), text.view().size()), menu);
        connect(item, &QAction::triggered, this,
                [this, colour] { vistrel::platform::guarded([this, colour] { copy_colour(colour); }); });
        items.append(item);
    }
    menu->insertActions(N5, items);
    N5->setVisible(!m_history.empty());
    ClearHistory1->setEnabled(!m_history.empty());
    ExportColors1->setEnabled(!m_history.empty());
}

void TForm1::ClearHistory1Click()
{
    m_history.clear();
    show_history();
}

std::optional<QString> TForm1::ask_file_name(QFileDialog& dialog, const QString& last_name)
{
    if (!last_name.isEmpty()) {
        dialog.selectFile(last_name);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst();
}

void TForm1::ExportColors1Click()
{
    set_topmost(false);
    const TopmostAgain topmost_again(*this);
    std::optional<QString> chosen = ask_file_name(*ExportDialog1, m_last_export_name);
    if (!chosen) {
        return;
    }
    // A name ending in one of the three types' suffixes says which; any other name takes the type
    // chosen in the dialog, and its suffix.
    QString name = *chosen;
    auto format = vistrel::core::palette_format_of(name.toStdString());
    if (!format) {
        format = vistrel::ui::chosen_palette_format(*ExportDialog1);
        name += QLatin1Char('.') + QString::fromLatin1(vistrel::core::palette_suffix(*format));
    }
    m_last_export_name = name;
    vistrel::platform::save_file(name, vistrel::core::palette_text(m_history, *format));
}

void TForm1::Savetofile1Click()
{
    set_topmost(false);
    const TopmostAgain topmost_again(*this);
    std::optional<QString> chosen = ask_file_name(*SaveDialog1, m_last_save_name);
    if (!chosen) {
        return;
    }
    m_last_save_name = *chosen;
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
