/*
 * Turns each resize of the widget into its resized() signal.
 */
#include "ui/client_area.h"

namespace vistrel::ui {

void ClientArea::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    emit resized();
}

}  // namespace vistrel::ui
