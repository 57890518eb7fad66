// A screen-cast portal of the test's own on the session bus it is started on: it grants every
// request, answers CreateSession only after DELAY milliseconds (a portal busy at login, which
// still answers pings meanwhile), and hands RESTORE_TOKEN back from Start, whatever that holds.
// It prints each method it is asked for, one a line, and "owned" once it has the portal's name.
// Its PipeWire remote leads nowhere: a program it grants gets the token, not a picture.
//   fake_portal DELAY RESTORE_TOKEN
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QTimer>
#include <QVariantMap>

#include <sys/socket.h>
#include <unistd.h>

#include <iostream>

namespace {

// The portal's object path, and also the prefix of the request and session paths built below.
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");

// Travels as a D-Bus structure of an unsigned integer and a map of variants. The two operators
// must keep the same field order, since the bytes carry no names.
struct Stream {
    uint node = 0;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& argument, const Stream& stream)
{
    argument.beginStructure();
    argument << stream.node << stream.properties;
    argument.endStructure();
    return argument;
}

// This program only sends streams, but qDBusRegisterMetaType needs both directions to exist.
const QDBusArgument& operator>>(const QDBusArgument& argument, Stream& stream)
{
    argument.beginStructure();
    argument >> stream.node >> stream.properties;
    argument.endStructure();
    return argument;
}

struct Pair {
    int first = 0;
    int second = 0;
};

QDBusArgument& operator<<(QDBusArgument& argument, const Pair& pair)
{
    argument.beginStructure();
    argument << pair.first << pair.second;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Pair& pair)
{
    argument.beginStructure();
    argument >> pair.first >> pair.second;
    argument.endStructure();
    return argument;
}

}  // namespace

// The macro specialises a Qt template, which must be done at global scope, so the unnamed
// namespace is closed here and opened again after it.
Q_DECLARE_METATYPE(Stream)
Q_DECLARE_METATYPE(Pair)

namespace {

// Takes every call to the portal's path in one handler, without a declared interface. A
// screen-cast call is answered in two steps: at once with the path of a request object, then with
// a Response signal from that path carrying the results.
class FakePortal final : public QDBusVirtualObject {
public:
    FakePortal(int delay_ms, QString token) : m_delay_ms(delay_ms), m_token(std::move(token)) {}

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // The flush of endl matters: a test reading this through a pipe sees the line at once.
        std::cout << message.member().toStdString() << std::endl;
        // Another handle to the same connection, which the delayed answer below can keep after
        // this call has returned.
        QDBusConnection bus = connection;
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
            const QVariantMap properties{{QStringLiteral("version"), QVariant::fromValue(4u)},
                                         {QStringLiteral("AvailableCursorModes"), QVariant::fromValue(7u)}};
            bus.send(message.createReply(QVariant::fromValue(properties)));
            return true;
        }
        if (message.interface() != kScreenCast) {
            // Leaves the call unhandled, and QtDBus then answers it with an error.
            return false;
        }
        // The options are taken from the last argument, so a call must carry at least one.
        const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().constLast());
        // The client works out the same path for itself, so the form must match: sender ":1.42"
        // with handle_token "t" gives /org/freedesktop/portal/desktop/request/1_42/t.
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        if (message.member() == QLatin1String("OpenPipeWireRemote")) {
            int pair[2];
            if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
                return false;
            }
            // QDBusUnixFileDescriptor holds a duplicate, so both ends can be closed here. With the
            // other end gone, the client reads end of file.
            bus.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(pair[0]))));
            ::close(pair[0]);
            ::close(pair[1]);
            return true;
        }
        const QString request =
            QStringLiteral("%1/request/%2/%3")
                .arg(kPath, sender, options.value(QStringLiteral("handle_token")).toString());
        bus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));

        // Stays empty for any method but CreateSession and Start; such a call is still granted,
        // without delay.
        QVariantMap results;
        int delay_ms = 0;
        if (message.member() == QLatin1String("CreateSession")) {
            results.insert(
                QStringLiteral("session_handle"),
                QStringLiteral("%1/session/%2/%3")
                    .arg(kPath, sender, options.value(QStringLiteral("session_handle_token")).toString()));
            delay_ms = m_delay_ms;
        } else if (message.member() == QLatin1String("Start")) {
            const QVariantMap properties{{QStringLiteral("position"), QVariant::fromValue(Pair{0, 0})},
                                         {QStringLiteral("size"), QVariant::fromValue(Pair{1280, 1024})}};
            results.insert(QStringLiteral("streams"), QVariant::fromValue(QList<Stream>{{4242, properties}}));
            results.insert(QStringLiteral("restore_token"), m_token);
        }
        // A timer instead of a sleep keeps the event loop free to answer other calls meanwhile.
        // Even a delay of 0 goes through the loop, so the signal leaves after the reply.
        // Everything is captured by value because the locals are gone by then.
        QTimer::singleShot(delay_ms, [bus, request, results]() mutable {
            auto response = QDBusMessage::createSignal(
                request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
            // Response code 0 tells the client that the request was granted.
            response << 0u << results;
            bus.send(response);
        });
        return true;
    }

private:
    int m_delay_ms;
    QString m_token;
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) {
        std::cerr << "usage: fake_portal DELAY RESTORE_TOKEN\n";
        return 2;
    }
    // Registered before any message can arrive: the types travel inside variants, so their D-Bus
    // signatures are looked up at run time.
    qDBusRegisterMetaType<Stream>();
    qDBusRegisterMetaType<QList<Stream>>();
    qDBusRegisterMetaType<Pair>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    // A DELAY that is not a number becomes 0, an answer without delay.
    FakePortal portal(arguments[1].toInt(), arguments[2]);
    // The object goes first, so that a client which sees the name appear finds the object behind
    // it. Taking the name fails if another program on this bus holds it.
    if (!bus.registerVirtualObject(kPath, &portal) ||
        !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
        std::cerr << "cannot take the portal's place on the bus\n";
        return 1;
    }
    std::cout << "owned" << std::endl;
    return application.exec();
}
