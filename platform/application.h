#pragma once

#include <QApplication>
#include <QString>

#include <exception>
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
    // an application object there is nothing to show it in: the exception is rethrown, which
    // ends the program when it comes through `guarded`.
    static void report_exception(std::exception_ptr error);

private:
    // Not the application display name: Qt appends that to every window caption on X11.
    QString m_title;
};

// The error box text: the message followed by a full stop unless it is empty or its last
// character's byte value is not greater than that of '.'.
[[nodiscard]] std::string error_box_text(std::string_view message);

}  // namespace vistrel::platform
