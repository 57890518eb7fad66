// Drives the real pointer and keyboard of a headless mutter session for the Wayland tests, as a
// user's mouse would: xdotool reaches only XWayland's own idea of the pointer, so the moves go
// through mutter's remote-desktop service instead. A remote-desktop session with a screen-cast
// session linked to it, recording the monitor, takes absolute motion in that monitor's pixels.
//
// Says "ready" once the session runs, then reads commands on stdin and answers "ok" to each once
// mutter has taken it:
//   X Y          move the pointer there
//   click        press and release the left button where the pointer is
//   key KEYSYM[+KEYSYM…]   press and release keys, by their X keysyms (decimal or 0x…), as a
//                combination: Alt+F4 is "key 0xffe9+0xffc1"
// The session lasts as long as this process keeps its bus connection: it ends at end of input.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QVariantMap>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const QString kService = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
const QString kScreenCastService = QStringLiteral("org.gnome.Mutter.ScreenCast");
// The button code of the kernel's input events (BTN_LEFT), which is what mutter takes.
constexpr int kLeftButton = 0x110;

[[noreturn]] void fail(const QString& what, const QDBusError& error)
{
    std::cerr << "remote_pointer: " << what.toStdString() << ": " << error.name().toStdString() << ": "
              << error.message().toStdString() << '\n';
    std::exit(1);
}

template <typename T> T value_of(const QDBusReply<T>& reply, const QString& what)
{
    if (!reply.isValid()) {
        fail(what, reply.error());
    }
    return reply.value();
}

void expect_done(const QDBusMessage& reply, const QString& what)
{
    if (reply.type() == QDBusMessage::ErrorMessage) {
        fail(what, QDBusError(reply));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const QCoreApplication application(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        fail(QStringLiteral("session bus"), bus.lastError());
    }

    QDBusInterface remote_desktop(kService, QStringLiteral("/org/gnome/Mutter/RemoteDesktop"),
                                  QStringLiteral("org.gnome.Mutter.RemoteDesktop"), bus);
    const QString session_path =
        value_of(QDBusReply<QDBusObjectPath>(remote_desktop.call(QStringLiteral("CreateSession"))),
                 QStringLiteral("RemoteDesktop.CreateSession"))
            .path();
    QDBusInterface session(kService, session_path, QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session"),
                           bus);
    const QString session_id = session.property("SessionId").toString();
    if (session_id.isEmpty()) {
        fail(QStringLiteral("the remote-desktop session has no SessionId"), session.lastError());
    }

    QDBusInterface screen_cast(kScreenCastService, QStringLiteral("/org/gnome/Mutter/ScreenCast"),
                               QStringLiteral("org.gnome.Mutter.ScreenCast"), bus);
    const QString cast_path =
        value_of(QDBusReply<QDBusObjectPath>(screen_cast.call(
                     QStringLiteral("CreateSession"),
                     QVariantMap{{QStringLiteral("remote-desktop-session-id"), session_id}})),
                 QStringLiteral("ScreenCast.CreateSession"))
            .path();
    QDBusInterface cast_session(kScreenCastService, cast_path,
                                QStringLiteral("org.gnome.Mutter.ScreenCast.Session"), bus);
    // An empty connector is the primary monitor, the only one of the test session.
    const QString stream = value_of(QDBusReply<QDBusObjectPath>(cast_session.call(
                                        QStringLiteral("RecordMonitor"), QString(), QVariantMap())),
                                    QStringLiteral("RecordMonitor"))
                               .path();
    expect_done(session.call(QStringLiteral("Start")), QStringLiteral("Start"));

    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "click") {
            for (const bool pressed : {true, false}) {
                expect_done(session.call(QStringLiteral("NotifyPointerButton"), kLeftButton, pressed),
                            QStringLiteral("NotifyPointerButton"));
            }
        } else if (command == "key") {
            // Held down in order and let go in reverse, as fingers do a combination.
            std::vector<uint> keysyms;
            std::string keysym;
            std::istringstream combination(line.substr(line.find("key") + 3));
            while (std::getline(combination >> std::ws, keysym, '+')) {
                keysyms.push_back(static_cast<uint>(std::strtoul(keysym.c_str(), nullptr, 0)));
            }
            for (const uint code : keysyms) {
                expect_done(session.call(QStringLiteral("NotifyKeyboardKeysym"), code, true),
                            QStringLiteral("NotifyKeyboardKeysym"));
            }
            for (auto code = keysyms.rbegin(); code != keysyms.rend(); ++code) {
                expect_done(session.call(QStringLiteral("NotifyKeyboardKeysym"), *code, false),
                            QStringLiteral("NotifyKeyboardKeysym"));
            }
        } else {
            double x = 0;
            double y = 0;
            std::istringstream position(line);
            if (!(position >> x >> y)) {
                std::cerr << "remote_pointer: not a command: " << line << '\n';
                return 2;
            }
            expect_done(session.call(QStringLiteral("NotifyPointerMotionAbsolute"), stream, x, y),
                        QStringLiteral("NotifyPointerMotionAbsolute"));
        }
        std::cout << "ok" << std::endl;
    }
    return 0;
}
