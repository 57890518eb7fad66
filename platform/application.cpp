#include "platform/application.h"

#include <QMessageBox>
#include <QPushButton>

#include <filesystem>

namespace vistrel::platform {

namespace {

// The one OK button is also pressed by Enter and Esc. Without a parent, Qt centres the box on
// the screen; exec() runs it application-modal, with its own event loop, so timers go on.
void exec_box(QMessageBox::Icon icon, const QString& title, const QString& text)
{
    QMessageBox box(icon, title, text, QMessageBox::NoButton);
    box.setTextFormat(Qt::PlainText);
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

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
        app, [app, text] { exec_box(QMessageBox::Critical, app->title(), text); }, Qt::QueuedConnection);
}

std::string error_box_text(std::string_view message)
{
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) {
        text += '.';
    }
    return text;
}

void ShowMessage(const QString& text)
{
    // Each carriage return starts a new line.
    QString lines = text;
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const Application* app = Application::instance();
    exec_box(QMessageBox::NoIcon, app != nullptr ? app->title() : QString(), lines);
}

std::string executable_directory()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

}  // namespace vistrel::platform
