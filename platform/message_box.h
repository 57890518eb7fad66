#pragma once

#include <QString>

namespace vistrel::platform {

// The plain message box: no icon, captioned with the application title, one OK button that
// Enter and Esc press, centred on the screen. Modal; the event loop (and timers) go on.
void ShowMessage(const QString& text);

// The error box: a stop icon, the title, the text and one OK button, application-modal.
void show_error_box(const QString& title, const QString& text);

}  // namespace vistrel::platform
