#include "ui/pixel_grid.h"

#include "core/pixel_grid.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>

namespace vistrel::ui {
namespace {

// Black where x + y is even, white where it is odd, repeated from the view's top-left pixel.
QBrush dotted_brush()
{
    QImage dots(2, 2, QImage::Format_RGB32);
    dots.setPixel(0, 0, 0xFF000000u);
    dots.setPixel(1, 1, 0xFF000000u);
    dots.setPixel(1, 0, 0xFFFFFFFFu);
    dots.setPixel(0, 1, 0xFFFFFFFFu);
    return QBrush(dots);
}

}  // namespace

void paint_pixel_grid(QPainter& painter, core::Size view, int zoom_factor)
{
    if (!core::grid_shown(zoom_factor)) {
        return;
    }
    painter.save();
    // One line is one device pixel: draw in device pixels, whatever the scale factor.
    const qreal ratio = painter.device()->devicePixelRatioF();
    painter.scale(1 / ratio, 1 / ratio);
    painter.setBrushOrigin(0, 0);
    const QBrush dots = dotted_brush();
    const core::Point phase = core::block_phase(view, zoom_factor);
    // A line marks where a block begins; the view's own edge has no neighbour to part from.
    for (int x = phase.x == 0 ? zoom_factor : phase.x; x < view.width; x += zoom_factor) {
        painter.fillRect(x, 0, 1, view.height, dots);
    }
    for (int y = phase.y == 0 ? zoom_factor : phase.y; y < view.height; y += zoom_factor) {
        painter.fillRect(0, y, view.width, 1, dots);
    }
    painter.restore();
}

}  // namespace vistrel::ui
