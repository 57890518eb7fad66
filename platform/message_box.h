#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace vistrel::platform {

// The plain message box: no icon, captioned with the application title, one OK button that
// Enter and Esc press, its outer frame centred on the screen of the active window (the main
// window when a command shows it). Modal; the event loop (and timers) go on.
void ShowMessage(const QString& text);

// The message box for a message that may stop being true while it shows: `shown` gets the box as
// it opens, and the caller may close() it, as if OK were pressed; the window that was active
// before then has the keyboard again.
void ShowMessage(const QString& text, const std::function<void(QWidget&)>& shown);

// The error box: a stop icon, the title, the text and one OK button, application-modal, centred
// like the message box.
void show_error_box(const QString& title, const QString& text);

}  // namespace vistrel::platform
