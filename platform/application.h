#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace vistrel::platform {

// The application object. Its title captions every message and error box. It is also the one
// place where exceptions leaving a handler, a timer tick or a window event are reported: they
// are shown in the error box and the event loop goes on.
class Application final : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    static Application* instance();

    void setTitle(const QString& title);
    [[nodiscard]] QString title() const;

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows the error box for the exception (queued, so not from inside a catch block). Without
    // an application object there is nothing to show it in, and the exception is rethrown.
    static void report_exception(std::exception_ptr error);

private:
    // Not the application display name: Qt appends that to every window caption on X11.
    QString m_title;
};

// The error box text: the message followed by a full stop unless it is empty or its last
// character's byte value is not greater than that of '.'.
[[nodiscard]] std::string error_box_text(std::string_view message);

// Runs `handler`; an exception leaving it goes to the application's error box. Every handler
// bound to a signal runs through this, so no exception crosses Qt's event loop.
template <typename Handler> void guarded(Handler&& handler) noexcept
{
    try {
        std::invoke(std::forward<Handler>(handler));
    } catch (...) {
        Application::report_exception(std::current_exception());
    }
}

// The plain message box: no icon, captioned with the application title, one OK button that
// Enter and Esc press, centred on the screen. Modal; the event loop (and timers) go on.
void ShowMessage(const QString& text);

// The directory of the running executable, from the running module's real path, without a
// trailing separator.
[[nodiscard]] std::string executable_directory();

}  // namespace vistrel::platform
