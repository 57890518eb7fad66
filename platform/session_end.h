#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace vistrel::platform {

class TerminationRequest;

// Tells the program that the desktop session is ending.
//  - `query` runs when the session manager asks the application to save its data before the
//    session ends (on Windows, WM_QUERYENDSESSION); the end may still be cancelled after it.
//  - `end` runs when the program must end now: on SIGTERM where the system has it, and when the
//    application is asked to quit while one of its windows is still shown, which only the session
//    manager does (on Windows, WM_ENDSESSION). Such a quit request is taken instead of Qt's
//    default, which would first close every window.
// Both run from the event loop, never inside a signal handler. When the loop has not ended the
// program 5 seconds after SIGTERM (its thread is stuck elsewhere), the process ends at once,
// without `end`. SIGTERM and SIGALRM have one handler per process, so only one instance may exist
// at a time; its destruction restores the previous handlers and disarms that deadline.
class SessionEnd final : public QObject {
    Q_OBJECT
public:
    struct Handlers {
        std::function<void()> query;
        std::function<void()> end;
    };

    explicit SessionEnd(Handlers handlers);
    ~SessionEnd() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Handlers m_handlers;
    std::unique_ptr<TerminationRequest> m_termination;
};

}  // namespace vistrel::platform
