#include "platform/application.h"

#include "platform/message_box.h"

namespace vistrel::platform {
namespace {

std::string message_of(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        return exception.what();
    } catch (...) {
        return "Unexpected error";
    }
}

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

Application* Application::instance()
{
    return qobject_cast<Application*>(QCoreApplication::instance());
}

void Application::setTitle(const QString& title)
{
    m_title = title;
}

QString Application::title() const
{
    return m_title;
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        report_exception(std::current_exception());
        return false;
    }
}

void Application::report_exception(std::exception_ptr error)
{
    Application* app = instance();
    if (app == nullptr) {
        std::rethrow_exception(error);  // no event loop to show it in
    }
    const QString text = QString::fromStdString(error_box_text(message_of(error)));
    // Queued: the box runs its own event loop, which must not start inside a catch block or
    // while the failed handler's caller is still unwinding.
    QMetaObject::invokeMethod(
        app, [app, text] { show_error_box(app->title(), text); }, Qt::QueuedConnection);
}

std::string error_box_text(std::string_view message)
{
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) {
        text += '.';
    }
    return text;
}

}  // namespace vistrel::platform
