/*
 * Turns a termination request, the session manager's commit request and a Quit event into calls of
 * two handlers, each run through guarded().
 */
#include "platform/session_end.h"

#include "platform/guarded.h"
#include "platform/termination_request.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QSessionManager>
#include <QWindow>

#include <algorithm>

namespace vistrel::platform {

namespace {

bool window_shown()
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    return std::ranges::any_of(windows, [](const QWindow* window) { return window->isVisible(); });
}

}  // namespace

SessionEnd::SessionEnd(Handlers handlers) : m_handlers(std::move(handlers))
{
    m_termination = watch_termination_request([this] { guarded(m_handlers.end); });
    QCoreApplication::instance()->installEventFilter(this);
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager&) { guarded(m_handlers.query); });
}

// Defined here because destroying the unique_ptr member needs the complete TerminationRequest,
// which the header only declares.
SessionEnd::~SessionEnd() = default;

bool SessionEnd::eventFilter(QObject* watched, QEvent* event)
{
    // With no window visible, Quit passes on to Qt's own handling.
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance() && window_shown()) {
        guarded(m_handlers.end);
        // The event stops here, so ending the program is left to `end`.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace vistrel::platform
