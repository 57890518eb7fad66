#pragma once

#include "core/geometry.h"
#include "core/stretch.h"

#include <QImage>
#include <QWidget>

namespace vistrel::ui {

// The view: holds the view bitmap in device pixels and paints it unscaled at its top-left, so one
// bitmap pixel is one device pixel at any scale factor.
class ViewImage final : public QWidget {
    Q_OBJECT
public:
    explicit ViewImage(QWidget* parent);

    // View size in device pixels.
    [[nodiscard]] int Width() const;
    [[nodiscard]] int Height() const;
    [[nodiscard]] core::Size device_size() const { return {Width(), Height()}; }

    [[nodiscard]] QImage& bitmap() { return m_bitmap; }
    [[nodiscard]] const QImage& bitmap() const { return m_bitmap; }
    // The view bitmap's pixels, for writing in place.
    [[nodiscard]] core::Pixels pixels();

    // Matches the bitmap to the view size, keeping the old picture at the top-left and filling
    // the gained area white.
    void fit_bitmap();

    // The zoom the picture in the bitmap was made at, and whether the pixel grid is drawn over it;
    // the grid follows the picture, not a zoom chosen since.
    void set_picture_zoom(int zoom_factor);
    void set_pixel_grid(bool shown);
    [[nodiscard]] bool pixel_grid() const { return m_pixel_grid; }

signals:
    void doubleClicked();
    void mouseMoved(Qt::MouseButtons buttons, QPoint global_position);
    void mousePressed(Qt::MouseButton button);
    void mouseReleased();
    // The vertical wheel turned, in eighths of a degree (120 to a usual notch).
    void wheelTurned(int angle_delta);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QImage m_bitmap;
    int m_picture_zoom = 1;
    bool m_pixel_grid = false;
};

}  // namespace vistrel::ui
