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
    const bool room_changes = swatches.has_value() != m_swatches.has_value();
    m_swatches = swatches;
    if (room_changes) {
        // The text is centred in what the swatches leave.
        setContentsMargins(m_swatches ? 2 * (kSwatchSide + kSwatchGap) + kSwatchGap : 0, 0, 0, 0);
    }
    update();
}

QRect ReadoutPanel::swatch_rect(int index) const
{
    const int left = kSwatchGap + frameWidth() + index * (kSwatchSide + kSwatchGap);
    return {left, (height() - kSwatchSide) / 2, kSwatchSide, kSwatchSide};
}

void ReadoutPanel::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (!m_swatches) {
        return;
    }
    QPainter painter(this);
    // A dark edge keeps a swatch apart from a panel of its own colour.
    painter.setPen(palette().color(QPalette::Dark));
    int index = 0;
    for (const core::ColorRef colour : {m_swatches->live, m_swatches->held}) {
        const QRect area = swatch_rect(index++);
        painter.fillRect(area, to_qcolor(colour));
        painter.drawRect(area.adjusted(0, 0, -1, -1));
    }
}

}  // namespace vistrel::ui
