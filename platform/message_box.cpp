#include "platform/message_box.h"

#include "platform/application.h"

#include <QMessageBox>
#include <QPushButton>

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

}  // namespace

void show_error_box(const QString& title, const QString& text)
{
    exec_box(QMessageBox::Critical, title, text);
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

}  // namespace vistrel::platform
