/*
 * Turns several sources of monitor change into one callback: mutter's D-Bus signal, screens added
 * to or removed from Qt, and geometry changes of the single screens all end in
 * on_monitors_changed(), which calls the function given to the constructor.
 */
#include "platform/screencast/monitors_watch.h"

#include "platform/guarded.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QScreen>

#include <utility>

namespace vistrel::platform {
namespace {

const QString kService = QStringLiteral("org.gnome.Mutter.DisplayConfig");
const QString kPath = QStringLiteral("/org/gnome/Mutter/DisplayConfig");
const QString kSignal = QStringLiteral("MonitorsChanged");

}  // namespace

MonitorsWatch::MonitorsWatch(std::function<void()> changed) : m_changed(std::move(changed))
{
    QDBusConnection::sessionBus().connect(kService, kPath, kService, kSignal, this,
                                          SLOT(on_monitors_changed()));
    // Without a QGuiApplication there are no screens to follow, so only the D-Bus signal is left
    // as a source.
    if (qGuiApp == nullptr) {
        return;
    }
    // Screens already present raise no screenAdded, so their geometry is hooked up here; later
    // ones get the same from the lambda below.
    for (const QScreen* screen : QGuiApplication::screens()) {
        watch_screen(screen);
    }
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](const QScreen* screen) {
        watch_screen(screen);
        on_monitors_changed();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &MonitorsWatch::on_monitors_changed);
}

MonitorsWatch::~MonitorsWatch()
{
    QDBusConnection::sessionBus().disconnect(kService, kPath, kService, kSignal, this,
                                             SLOT(on_monitors_changed()));
}

void MonitorsWatch::watch_screen(const QScreen* screen)
{
    connect(screen, &QScreen::geometryChanged, this, &MonitorsWatch::on_monitors_changed);
}

void MonitorsWatch::on_monitors_changed()
{
    guarded([this] { m_changed(); });
}

}  // namespace vistrel::platform
