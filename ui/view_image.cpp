/*
 * Holds the magnified picture as 32-bit pixels at device resolution and shows it, through a
 * surface from the factory where there is one and through QPainter otherwise. A new picture is
 * written into the buffer from pixels(), then announced with picture_made, given its marks with
 * set_marks and shown with show_bitmap. The pixel grid and the marks are drawn into that same
 * buffer, marks on top, so they come out in the reverse order. Mouse and wheel events leave as
 * signals.
 */
#include "ui/view_image.h"

#include "core/pixel_grid.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vistrel::ui {

ViewImage::ViewImage(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Reports motion without a held button too, which is how a listener notices that a drag has
    // ended.
    setMouseTracking(true);
}

ViewImage::~ViewImage() = default;

void ViewImage::set_bitmap_factory(BitmapFactory factory, bool native)
{
    m_factory = std::move(factory);
    m_native = native;
    if (m_native) {
        setAttribute(Qt::WA_NativeWindow);
        // Without this, making the view native would make its parent widgets native as well.
        setAttribute(Qt::WA_DontCreateNativeAncestors);
        setAttribute(Qt::WA_PaintOnScreen);
        setAttribute(Qt::WA_NoSystemBackground);
        (void)winId();
    }
    // The picture moves into a bitmap from the factory.
    fit_bitmap();
    update();
}

QPaintEngine* ViewImage::paintEngine() const
{
    // A null engine tells Qt that a WA_PaintOnScreen widget is drawn by other means than QPainter.
    return m_native ? nullptr : QWidget::paintEngine();
}

// Rounds to the nearest device pixel: a width of 163 at scale 1.25 is 203.75 and gives 204.
int ViewImage::Width() const
{
    return static_cast<int>(std::lround(width() * devicePixelRatioF()));
}

int ViewImage::Height() const
{
    return static_cast<int>(std::lround(height() * devicePixelRatioF()));
}

core::Pixels ViewImage::pixels()
{
    // Whoever asks is about to write: not while the window system may still read the last picture.
    if (m_surface) {
        m_surface->wait_until_taken();
    }
    // The last value is the row step in pixels, not bytes, hence the division by four.
    return {reinterpret_cast<std::uint32_t*>(m_bitmap.bits()), m_bitmap.width(), m_bitmap.height(),
            m_bitmap.bytesPerLine() / static_cast<qsizetype>(sizeof(std::uint32_t))};
}

void ViewImage::fit_bitmap()
{
    const QSize device_view(Width(), Height());
    const qreal ratio = devicePixelRatioF();
    // With a factory but no surface the bitmap never counts as fitting, so each call asks the
    // factory again.
    if (m_bitmap.size() == device_view && m_bitmap.devicePixelRatio() == ratio && (!m_factory || m_surface)) {
        return;
    }
    // The picture moves over without its marks; the next tick draws them where they belong.
    m_marks.erase(pixels());
    std::unique_ptr<platform::ViewBitmap> surface;
    QImage resized;
    if (m_factory) {
        surface = m_factory(m_native ? static_cast<std::uint64_t>(winId()) : 0, device_view.width(),
                            device_view.height());
    }
    if (surface) {
        resized =
            QImage(reinterpret_cast<uchar*>(surface->pixels()), surface->width(), surface->height(),
                   surface->stride() * static_cast<qsizetype>(sizeof(std::uint32_t)), QImage::Format_RGB32);
    } else {
        resized = QImage(device_view, QImage::Format_RGB32);
    }
    resized.fill(Qt::white);
    // Keeps the part both sizes share; the rest stays white. Going from 163 by 129 to 200 by 100
    // copies 100 rows of 652 bytes and leaves 37 white columns on the right.
    const int rows = std::min(device_view.height(), m_bitmap.height());
    const int row_bytes = std::min(device_view.width(), m_bitmap.width()) * 4;
    for (int y = 0; y < rows; ++y) {
        std::copy_n(m_bitmap.constScanLine(y), row_bytes, resized.scanLine(y));
    }
    resized.setDevicePixelRatio(ratio);
    // The old image may point into the old surface's memory, so it is replaced before that surface
    // is released.
    m_bitmap = std::move(resized);
    m_surface = std::move(surface);
    // The area only shrinks here: a newly gained strip has no grid lines, and remove_grid must not
    // touch it.
    m_grid_area = {std::min(m_grid_area.width, device_view.width()),
                   std::min(m_grid_area.height, device_view.height())};
}

void ViewImage::show_bitmap()
{
    // When there is no surface or it fails to present, a normal repaint is requested instead.
    if (!m_native || !m_surface || !m_surface->present()) {
        update();
    }
}

void ViewImage::picture_made(int zoom_factor)
{
    m_picture_zoom = zoom_factor;
    m_grid_area = m_pixel_grid ? core::Size{m_bitmap.width(), m_bitmap.height()} : core::Size{};
    // Forgets the marks without restoring what lay under them, because those pixels belonged to
    // the picture just replaced.
    m_marks.forget();
}

bool ViewImage::set_marks(const core::MarkRings& rings)
{
    if (rings == m_marks.drawn()) {
        return false;
    }
    const core::Pixels all = pixels();
    // The old marks go first, so that the new ones are drawn over the plain picture and not over
    // old rings.
    m_marks.erase(all);
    m_marks.draw(all, rings);
    return true;
}

void ViewImage::set_pixel_grid(bool shown)
{
    if (shown == m_pixel_grid) {
        return;
    }
    m_pixel_grid = shown;
    core::Pixels all = pixels();
    // The grid is drawn and taken out under the marks, which lie over it.
    const core::MarkRings marks = m_marks.drawn();
    m_marks.erase(all);
    if (shown) {
        core::draw_grid(all, m_picture_zoom);
        m_grid_area = {all.width, all.height};
    } else {
        core::remove_grid({all.data, m_grid_area.width, m_grid_area.height, all.stride}, m_picture_zoom);
        m_grid_area = {};
    }
    m_marks.draw(all, marks);
    show_bitmap();
}

QImage ViewImage::picture() const
{
    // Works on a deep copy, so the marks and the grid are taken out for the caller while the view
    // keeps them.
    QImage plain = m_bitmap.copy();
    const core::Pixels pixels{reinterpret_cast<std::uint32_t*>(plain.bits()), plain.width(), plain.height(),
                              plain.bytesPerLine() / static_cast<qsizetype>(sizeof(std::uint32_t))};
    m_marks.restore_into(pixels);
    core::remove_grid({pixels.data, m_grid_area.width, m_grid_area.height, pixels.stride}, m_picture_zoom);
    return plain;
}

void ViewImage::paintEvent(QPaintEvent*)
{
    if (m_native && m_surface && m_surface->present()) {
        return;
    }
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_bitmap);
    // Any sliver the bitmap does not cover (rounding at fractional scale factors) is view too.
    const QRectF covered(QPointF(0, 0), m_bitmap.deviceIndependentSize());
    if (covered.width() < width() || covered.height() < height()) {
        QRegion rest(rect());
        rest -= covered.toAlignedRect();
        for (const QRect& part : rest) {
            painter.fillRect(part, Qt::white);
        }
    }
}

void ViewImage::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt's default handler passes the event to mousePressEvent, so mousePressed is emitted before
    // doubleClicked.
    QWidget::mouseDoubleClickEvent(event);
    emit doubleClicked();
}

void ViewImage::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    emit mousePressed(event->button());
}

void ViewImage::mouseMoveEvent(QMouseEvent* event)
{
    // Global coordinates, because a listener may move the window during the drag, which would
    // shift positions relative to the view.
    emit mouseMoved(event->buttons(), event->globalPosition().toPoint());
}

void ViewImage::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    emit mouseReleased();
}

void ViewImage::wheelEvent(QWheelEvent* event)
{
    // A purely horizontal turn is left to Qt's default handling. Otherwise the vertical delta goes
    // out in eighths of a degree, 120 for a usual notch.
    if (event->angleDelta().y() == 0) {
        QWidget::wheelEvent(event);
        return;
    }
    event->accept();
    emit wheelTurned(event->angleDelta().y(), event->modifiers());
}

}  // namespace vistrel::ui
