#pragma once

#include "core/geometry.h"
#include "core/magnify.h"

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

signals:
    void doubleClicked();
    void mouseMoved(Qt::MouseButtons buttons, QPoint global_position);
    void mousePressed(Qt::MouseButton button);
    void mouseReleased();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage m_bitmap;
};

}  // namespace vistrel::ui
