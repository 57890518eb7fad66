#include "ui/readout_panel.h"

#include <QPainter>

namespace vistrel::ui {
namespace {

constexpr int kSwatchSide = 16;
constexpr int kSwatchGap = 3;

QColor to_qcolor(core::ColorRef colour)
{
    return QColor(static_cast<int>(colour & 0xFFu), static_cast<int>(colour >> 8 & 0xFFu),
                  static_cast<int>(colour >> 16 & 0xFFu));
}

}  // namespace

ReadoutPanel::ReadoutPanel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void ReadoutPanel::set_swatches(std::optional<Swatches> swatches)
{
    if (swatches == m_swatches) {
        return;
    }
    m_swatches = swatches;
    update();
}

QRect ReadoutPanel::swatch_rect(int index) const
{
    const int left = kSwatchGap + frameWidth() + index * (kSwatchSide + kSwatchGap);
    return {left, (height() - kSwatchSide) / 2, kSwatchSide, kSwatchSide};
}

void ReadoutPanel::paintEvent(QPaintEvent* event)
{
    if (!m_swatches) {
        QLabel::paintEvent(event);
        return;
    }
    // The frame as the label draws it, the swatches at its left and the text centred in the rest.
    QFrame::paintEvent(event);
    QPainter painter(this);
    // A dark edge keeps a swatch apart from a panel of its own colour.
    painter.setPen(palette().color(QPalette::Dark));
    int index = 0;
    for (const core::ColorRef colour : {m_swatches->live, m_swatches->held}) {
        const QRect area = swatch_rect(index++);
        painter.fillRect(area, to_qcolor(colour));
        painter.drawRect(area.adjusted(0, 0, -1, -1));
    }
    QRect text_area = contentsRect();
    text_area.setLeft(swatch_rect(1).right() + kSwatchGap);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(text_area, Qt::AlignCenter, text());
}

}  // namespace vistrel::ui
