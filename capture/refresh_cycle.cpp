#include "ui/unit1.h"

#include "core/readout_text.h"
#include "core/refresh_plan.h"
#include "core/stretch.h"
#include "ui/components.h"

#include <QLabel>
#include <QTimer>

#include <array>

using vistrel::core::Point;
using vistrel::core::Size;

namespace {

Size view_size(const vistrel::ui::ViewImage& view)
{
    return {view.Width(), view.Height()};
}

QString to_qstring(const vistrel::core::ShortText& text)
{
    return QString::fromLatin1(text.view().data(), static_cast<qsizetype>(text.view().size()));
}

}  // namespace

void TForm1::FormCreate()
{
    magnifier.hide_border_at_start = false;
    magnifier.zoom_factor = 1;
    FormResize();
    screen_dc = m_services.open_display();
    rebuild_mem_bitmap();
}

void TForm1::FormResize()
{
    const Size capture = vistrel::core::capture_size(view_size(*Image1), magnifier.zoom_factor);
    magnifier.src_width = capture.width;
    magnifier.src_height = capture.height;
    Image1->fit_bitmap();
    if (screen_dc) {
        rebuild_mem_bitmap();
    }
    paintcrosshairs();
}

void TForm1::rebuild_mem_bitmap()
{
    mem_bitmap = screen_dc->create_capture_bitmap(magnifier.src_width, magnifier.src_height);
}

void TForm1::paintcrosshairs()
{
    // The arms are placed in view pixels; widgets are placed in Qt's logical pixels.
    const qreal ratio = Image1->devicePixelRatioF();
    const auto placement = vistrel::core::crosshair_placement(view_size(*Image1));
    const auto to_logical = [ratio](Point at) { return QPoint(qRound(at.x / ratio), qRound(at.y / ratio)); };
    Bevel1->move(to_logical(placement.vertical_arm));
    Bevel2->move(to_logical(placement.horizontal_arm));
}

void TForm1::Timer1Timer()
{
    if (magnifier.first_tick) {
        if (magnifier.hide_border_at_start) {
            ToggleBorder1Click();
        }
        magnifier.first_tick = false;
    }

    const vistrel::core::Point pointer = screen_dc->cursor_pos();
    const auto plan =
        vistrel::core::plan_refresh(LockView1->isChecked(), {pointer.x, pointer.y}, view_size(*Image1),
                                    magnifier.zoom_factor, !Panel1->isHidden());
    if (!plan.refresh) {
        return;
    }

    screen_dc->capture(*mem_bitmap, {plan.capture.origin.x, plan.capture.origin.y});
    QImage& view = Image1->bitmap();
    vistrel::core::stretch(
        {mem_bitmap->pixels(), mem_bitmap->width(), mem_bitmap->height(), mem_bitmap->stride()},
        {reinterpret_cast<std::uint32_t*>(view.bits()), view.width(), view.height(),
         view.bytesPerLine() / 4});
    Image1->update();

    // Texts reach Qt only when they change, so a resting pointer costs no string at all.
    if (plan.caption != m_shown_caption) {
        m_shown_caption = plan.caption;
        setWindowTitle(to_qstring(plan.caption));
    }

    if (plan.read_colour) {
        // Each component comes from its own read of the live screen, as the readout always did;
        // the three reads travel together.
        const vistrel::core::Point at{plan.colour_at.x, plan.colour_at.y};
        const std::array<vistrel::core::Point, 3> points{at, at, at};
        std::array<vistrel::core::ColorRef, 3> reads{};
        screen_dc->get_pixels(points, reads);
        const vistrel::core::ColorRef colour =
            (reads[0] & 0x0000FFu) | (reads[1] & 0x00FF00u) | (reads[2] & 0xFF0000u);
        const auto text = vistrel::core::colour_text(colour);
        if (text != m_shown_colour) {
            m_shown_colour = text;
            Panel1->setText(to_qstring(text));
        }
    }
}

void TForm1::FormActivate()
{
    if (!magnifier.first_activate) {
        return;
    }
    load_data();
    magnifier.first_activate = false;
    Timer1->start();
}

void TForm1::FormClose()
{
    // No tick may run on released capture objects between the close and the end of the loop.
    Timer1->stop();
    mem_bitmap.reset();
    screen_dc.reset();
    m_closed = true;
}
