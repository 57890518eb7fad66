// A window for the Wayland tests to magnify: native Wayland with QT_QPA_PLATFORM=wayland, an X11
// window through XWayland with QT_QPA_PLATFORM=xcb. It has no frame, so its pixels are its content.
//   colour_window [--maximized] [--geometry WxH+X+Y] [--title TEXT] #RRGGBB|pattern
// "pattern" paints the coordinate pattern of the end-to-end tests in the window's own pixels: red is
// the column and green the row, both mod 256, blue (3·red + 5·green) mod 256. A Wayland client
// cannot learn where its window is, so the window reports where the pointer is on it instead:
// "pointer X Y" in its own pixels for every move over it; the test knows where it sent the pointer.
// Also prints "shown WxH" when it has drawn itself at a new size and "active" whenever it becomes
// the active window.
#include <QEnterEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QRegularExpression>

#include <cstdio>
#include <iostream>

namespace {

class ColourWindow final : public QRasterWindow {
public:
    explicit ColourWindow(const QString& fill) : m_pattern(fill == QStringLiteral("pattern")), m_colour(fill)
    {
        setFlag(Qt::FramelessWindowHint);
        connect(this, &QWindow::activeChanged, this, [this] {
            if (isActive()) {
                std::cout << "active" << std::endl;
            }
        });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (m_pattern) {
            painter.drawImage(0, 0, pattern(size()));
        } else {
            painter.fillRect(QRect(QPoint(0, 0), size()), m_colour);
        }
        if (size() != m_shown) {
            m_shown = size();
            std::cout << "shown " << width() << 'x' << height() << std::endl;
        }
    }

    // The first report of a pointer that jumps onto the window is its entry.
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::Enter) {
            report(static_cast<QEnterEvent*>(event)->position().toPoint());
        }
        return QRasterWindow::event(event);
    }

    void mouseMoveEvent(QMouseEvent* event) override { report(event->position().toPoint()); }

private:
    static void report(QPoint at) { std::cout << "pointer " << at.x() << ' ' << at.y() << std::endl; }

    [[nodiscard]] static QImage pattern(QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                const int red = x % 256;
                const int green = y % 256;
                row[x] = qRgb(red, green, (3 * red + 5 * green) % 256);
            }
        }
        return image;
    }

    bool m_pattern;
    QColor m_colour;
    QSize m_shown;
};

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    bool maximized = false;
    QRect geometry(0, 0, 200, 150);
    QString title = QStringLiteral("colour window");
    while (arguments.size() > 1) {
        const QString option = arguments.takeFirst();
        if (option == QStringLiteral("--maximized")) {
            maximized = true;
        } else if (option == QStringLiteral("--title")) {
            title = arguments.takeFirst();
        } else if (option == QStringLiteral("--geometry")) {
            const auto match = QRegularExpression(QStringLiteral("^(\\d+)x(\\d+)\\+(\\d+)\\+(\\d+)$"))
                                   .match(arguments.takeFirst());
            if (!match.hasMatch()) {
                std::cerr << "colour_window: --geometry takes WxH+X+Y\n";
                return 2;
            }
            geometry = QRect(match.captured(3).toInt(), match.captured(4).toInt(), match.captured(1).toInt(),
                             match.captured(2).toInt());
        } else {
            std::cerr << "colour_window: unknown option " << option.toStdString() << '\n';
            return 2;
        }
    }
    if (arguments.size() != 1 ||
        (arguments[0] != QStringLiteral("pattern") && !QColor(arguments[0]).isValid())) {
        std::cerr
            << "usage: colour_window [--maximized] [--geometry WxH+X+Y] [--title TEXT] #RRGGBB|pattern\n";
        return 2;
    }

    ColourWindow window(arguments[0]);
    window.setTitle(title);
    window.setGeometry(geometry);
    if (maximized) {
        window.showMaximized();
    } else {
        window.show();
    }
    return application.exec();
}
