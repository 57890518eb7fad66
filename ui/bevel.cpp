/*
 * Fills its widget with two palette colours: a one-pixel highlight at the left or top, and shadow
 * over the rest.
 */
#include "ui/bevel.h"

#include <QPainter>

namespace vistrel::ui {

Bevel::Bevel(Shape shape, QWidget* parent) : QWidget(parent), m_shape(shape)
{
    // Either shape's two rectangles cover the whole widget, so Qt need not erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void Bevel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor highlight = palette().color(QPalette::Light);
    const QColor shadow = palette().color(QPalette::Dark);
    if (m_shape == Shape::LeftLine) {
        painter.fillRect(QRect(0, 0, 1, height()), highlight);
        painter.fillRect(QRect(1, 0, width() - 1, height()), shadow);
    } else {
        painter.fillRect(QRect(0, 0, width(), 1), highlight);
        painter.fillRect(QRect(0, 1, width(), height() - 1), shadow);
    }
}

}  // namespace vistrel::ui
