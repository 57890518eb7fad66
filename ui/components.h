#pragma once

#include <QImage>
#include <QWidget>

namespace vistrel::ui {

// The window's client area: the view, the crosshair arms and the readout panel live on it, and
// its size changes are the window's size events.
class ClientArea final : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

signals:
    void resized();

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// The view: holds the view bitmap in device pixels and paints it unscaled at its top-left, so one
// bitmap pixel is one device pixel at any scale factor.
class ViewImage final : public QWidget {
    Q_OBJECT
public:
    explicit ViewImage(QWidget* parent);

    // View size in device pixels.
    [[nodiscard]] int Width() const;
    [[nodiscard]] int Height() const;

    [[nodiscard]] QImage& bitmap() { return m_bitmap; }
    [[nodiscard]] const QImage& bitmap() const { return m_bitmap; }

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

// A raised bevel line two pixels thick: highlight then shadow, across its length.
class Bevel final : public QWidget {
    Q_OBJECT
public:
    enum class Shape { LeftLine, TopLine };
    Bevel(Shape shape, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Shape m_shape;
};

}  // namespace vistrel::ui
