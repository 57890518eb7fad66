#include "platform/message_box.h"

#include "platform/application.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

namespace vistrel::platform {
namespace {

// Keeps a box's outer frame centred on a screen area. Qt would centre the client area and guess
// the frame's room from other windows; the room the window manager's frame takes around the box
// itself is known only once the box has been framed, after it is shown. So the box is placed
// before it shows with what is known then, and again whenever its size or its frame changes;
// a box the user moved stays where it is.
class CentredFrame final : public QObject {
public:
    CentredFrame(QWidget& box, const QRect& area) : QObject(&box), m_box(box), m_area(area)
    {
        box.installEventFilter(this);
        place();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::Paint:
        case QEvent::WindowActivate:
            if (m_box.size() != m_placed_size || frame() != m_placed_frame) {
                place();
            }
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    [[nodiscard]] QMargins frame() const
    {
        const QWindow* window = m_box.windowHandle();
        return window != nullptr ? window->frameMargins() : QMargins();
    }

    void place()
    {
        m_placed_size = m_box.size();
        m_placed_frame = frame();
        const QSize outer = m_placed_size.grownBy(m_placed_frame);
        const QPoint frame_origin(m_area.x() + (m_area.width() - outer.width()) / 2,
                                  m_area.y() + (m_area.height() - outer.height()) / 2);
        m_box.setGeometry(
            QRect(frame_origin + QPoint(m_placed_frame.left(), m_placed_frame.top()), m_placed_size));
    }

    QWidget& m_box;
    QRect m_area;
    QSize m_placed_size;
    QMargins m_placed_frame;
};

// The screen of the window the user works in, which is where the box is expected.
QRect box_area()
{
    const QWidget* active = QApplication::activeWindow();
    const QScreen* screen = active != nullptr ? active->screen() : QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

// The one OK button is also pressed by Enter and Esc. The box has no parent and is centred on the
// screen; exec() runs it application-modal, with its own event loop, so timers go on.
void exec_box(QMessageBox::Icon icon, const QString& title, const QString& text,
              const std::function<void(QWidget&)>& shown = {})
{
    QMessageBox box(icon, title, text, QMessageBox::NoButton);
    box.setTextFormat(Qt::PlainText);
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.setWindowModality(Qt::ApplicationModal);
    new CentredFrame(box, box_area());
    if (!shown) {
        box.exec();
        return;
    }
    const QPointer<QWidget> was_active = QApplication::activeWindow();
    shown(box);
    box.exec();
    // A box closed by the program, not by a key or a click of the user's, leaves the keyboard with
    // no window: the window manager gives it back only to a window the user closes a box over.
    if (was_active != nullptr && QApplication::activeWindow() == nullptr) {
        was_active->activateWindow();
    }
}

}  // namespace

void show_error_box(const QString& title, const QString& text)
{
    exec_box(QMessageBox::Critical, title, text);
}

void ShowMessage(const QString& text)
{
    ShowMessage(text, {});
}

void ShowMessage(const QString& text, const std::function<void(QWidget&)>& shown)
{
    // Each carriage return starts a new line.
    QString lines = text;
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const Application* app = Application::instance();
    exec_box(QMessageBox::NoIcon, app != nullptr ? app->title() : QString(), lines, shown);
}

}  // namespace vistrel::platform
