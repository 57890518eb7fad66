// Asks the desktop's screen-cast portal for the monitors the way a magnifier does (cursor as
// metadata, permission kept), with a restore token when one is given, and prints the answer of
// Start: "granted TOKEN STREAMS" with the restore token for the next time and the number of
// streams, "response CODE" when refused, or "no answer" when none comes within SECONDS (a dialog
// waiting for a person, or no portal).
//   portal_probe SECONDS [RESTORE_TOKEN]
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <iostream>

namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");

constexpr uint kMonitors = 1;
constexpr uint kCursorAsMetadata = 4;
constexpr uint kPersistUntilRevoked = 2;

// Each call's answer comes as a Response signal on a request object whose path the caller can
// know in advance from its own bus name and a token of its choice, so it listens there first.
class Requests final : public QObject {
    Q_OBJECT

public:
    explicit Requests(QDBusConnection bus) : m_bus(std::move(bus))
    {
        m_sender = m_bus.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
    }

    // Calls a portal method whose last argument is its options, then hands the answer to THEN.
    void call(const QString& method, QVariantList arguments, QVariantMap options,
              std::function<void(uint, QVariantMap)> then)
    {
        const QString token = QStringLiteral("probe%1").arg(++m_count);
        const QString path =
            QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(m_sender, token);
        m_then = std::move(then);
        m_bus.connect(kPortal, path, QStringLiteral("org.freedesktop.portal.Request"),
                      QStringLiteral("Response"), this, SLOT(respond(QDBusMessage)));
        options.insert(QStringLiteral("handle_token"), token);
        arguments.append(options);
        QDBusMessage message = QDBusMessage::createMethodCall(kPortal, kPath, kScreenCast, method);
        message.setArguments(arguments);
        const QDBusMessage reply = m_bus.call(message);
        if (reply.type() == QDBusMessage::ErrorMessage) {
            std::cout << "error " << reply.errorName().toStdString() << ' '
                      << reply.errorMessage().toStdString() << std::endl;
            QCoreApplication::exit(1);
        }
    }

private slots:
    void respond(const QDBusMessage& message)
    {
        const uint code = message.arguments().value(0).toUInt();
        const QVariantMap results = qdbus_cast<QVariantMap>(message.arguments().value(1));
        if (m_then) {
            std::exchange(m_then, nullptr)(code, results);
        }
    }

private:
    QDBusConnection m_bus;
    QString m_sender;
    int m_count = 0;
    std::function<void(uint, QVariantMap)> m_then;
};

int streams_in(const QVariant& streams)
{
    int count = 0;
    const auto argument = streams.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        argument.beginStructure();
        uint node = 0;
        QVariantMap properties;
        argument >> node >> properties;
        argument.endStructure();
        ++count;
    }
    argument.endArray();
    return count;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 2 || arguments.size() > 3) {
        std::cerr << "usage: portal_probe SECONDS [RESTORE_TOKEN]\n";
        return 2;
    }
    QTimer::singleShot(static_cast<int>(arguments[1].toDouble() * 1000), &application, [] {
        std::cout << "no answer" << std::endl;
        QCoreApplication::exit(1);
    });

    Requests requests(QDBusConnection::sessionBus());
    const auto refused = [](uint code) {
        std::cout << "response " << code << std::endl;
        QCoreApplication::exit(1);
    };
    QString session;
    const auto start = [&] {
        requests.call(QStringLiteral("Start"), {QDBusObjectPath(session), QString()}, {},
                      [&](uint code, const QVariantMap& results) {
                          if (code != 0) {
                              return refused(code);
                          }
                          std::cout << "granted "
                                    << results.value(QStringLiteral("restore_token")).toString().toStdString()
                                    << ' ' << streams_in(results.value(QStringLiteral("streams")))
                                    << std::endl;
                          QCoreApplication::exit(0);
                      });
    };
    const auto select = [&] {
        QVariantMap options{{QStringLiteral("types"), kMonitors},
                            {QStringLiteral("multiple"), true},
                            {QStringLiteral("cursor_mode"), kCursorAsMetadata},
                            {QStringLiteral("persist_mode"), kPersistUntilRevoked}};
        if (arguments.size() == 3) {
            options.insert(QStringLiteral("restore_token"), arguments[2]);
        }
        requests.call(QStringLiteral("SelectSources"), {QDBusObjectPath(session)}, options,
                      [&](uint code, const QVariantMap&) { code == 0 ? start() : refused(code); });
    };
    requests.call(QStringLiteral("CreateSession"), {},
                  {{QStringLiteral("session_handle_token"), QStringLiteral("probe")}},
                  [&](uint code, const QVariantMap& results) {
                      if (code != 0) {
                          return refused(code);
                      }
                      session = results.value(QStringLiteral("session_handle")).toString();
                      select();
                  });
    return application.exec();
}

#include "portal_probe.moc"
