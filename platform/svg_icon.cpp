#include "platform/svg_icon.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace vistrel::platform {

QIcon icon_from_svg(const QString& file)
{
    // Drawn here with the SVG library the program links, not by Qt's SVG icon plugin, which is
    // loaded at run time and so could be missing from an installed system without anyone noticing.
    QSvgRenderer renderer(file);
    if (!renderer.isValid()) {
        return {};
    }
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

}  // namespace vistrel::platform
