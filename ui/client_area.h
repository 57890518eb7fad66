#pragma once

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

}  // namespace vistrel::ui
