#pragma once

#include "core/geometry.h"
#include "core/magnify.h"
#include "core/view_marks.h"
#include "platform/display.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

namespace vistrel::ui {

// The view: holds the view bitmap in device pixels and shows it unscaled at its top-left, so one
// bitmap pixel is one device pixel at any scale factor. Once the display can show the bitmap in the
// view's own window, the view is a native window that Qt does not paint: a refresh then goes
// straight from the bitmap to the screen, without Qt's backing store.
class ViewImage final : public QWidget {
    Q_OBJECT
public:
    using BitmapFactory = std::function<std::unique_ptr<platform::ViewBitmap>(
        std::uint64_t window, int device_width, int device_height)>;

    explicit ViewImage(QWidget* parent);
    ~ViewImage() override;

    // From now on the bitmap comes from `factory`, which is given the view's native window; when
    // `native` is false the view keeps no window of its own and Qt paints it as any widget.
    void set_bitmap_factory(BitmapFactory factory, bool native);

    // View size in device pixels; Qt's width() and height() are the same size in logical pixels.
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

    // The bitmap's pixels changed: shows them.
    void show_bitmap();

    [[nodiscard]] QPaintEngine* paintEngine() const override;

    // A tick drew a new picture into the bitmap at `zoom_factor`, with the pixel grid in it when
    // pixel_grid() is on.
    void picture_made(int zoom_factor);
    // Draws the grid into the picture or takes it out, at the zoom the picture was made at; the
    // grid follows the picture, not a zoom chosen since.
    void set_pixel_grid(bool shown);
    [[nodiscard]] bool pixel_grid() const { return m_pixel_grid; }

    // Draws `rings` over the picture in place of those drawn before; false when they are drawn
    // already. They lie over whatever the grid does and, like it, stay out of picture().
    bool set_marks(const core::MarkRings& rings);
    // The zoom the picture was made at, which marks over it go by.
    [[nodiscard]] int picture_zoom() const { return m_picture_zoom; }

    // The picture without the grid and the marks, for the clipboard and for files.
    [[nodiscard]] QImage picture() const;

signals:
    void doubleClicked();
    void mouseMoved(Qt::MouseButtons buttons, QPoint global_position);
    void mousePressed(Qt::MouseButton button);
    void mouseReleased();
    // The vertical wheel turned, in eighths of a degree (120 to a usual notch), with these keys held.
    void wheelTurned(int angle_delta, Qt::KeyboardModifiers modifiers);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    BitmapFactory m_factory;
    bool m_native = false;
    // Where the pixels live once a factory is set; m_bitmap then only describes that memory.
    std::unique_ptr<platform::ViewBitmap> m_surface;
    QImage m_bitmap;
    int m_picture_zoom = 1;
    bool m_pixel_grid = false;
    // The part of the bitmap, from its top-left, that has the grid in it: the whole of it after a
    // tick with the grid on, less after a size change that kept the picture.
    core::Size m_grid_area;
    core::ViewMarks m_marks;
};

}  // namespace vistrel::ui
