#include "platform/screencast/portal_session.h"

#include "platform/guarded.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QRandomGenerator>

#include <fcntl.h>

#include <utility>

namespace vistrel::platform {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");

// How often a portal in the middle of a step is asked whether it is still there, and how long it
// may stay silent, not even answering that, before it counts as not answering at all.
constexpr int kProbeIntervalMs = 5000;
constexpr qint64 kSilenceLimitMs = 30000;
// A method call waits for its reply while the portal answers the probes; this only ends a call
// that was lost, which is then asked again.
constexpr int kCallTimeoutMs = 120000;
// How often the session is asked for from its first step, when the portal went away meanwhile.
constexpr int kAttempts = 4;

constexpr std::uint32_t kMonitors = 1;
constexpr std::uint32_t kCursorAsMetadata = 4;
constexpr std::uint32_t kPersistUntilRevoked = 2;
// Restore tokens and persist modes came with version 4 of the interface.
constexpr std::uint32_t kFirstVersionThatPersists = 4;

QDBusConnection bus()
{
    return QDBusConnection::sessionBus();
}

// A call that got no answer: the portal ended without one, the bus gave up starting it, or the
// call timed out.
bool unanswered(const QDBusMessage& error)
{
    const QString name = error.errorName();
    return name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
           name == QLatin1String("org.freedesktop.DBus.Error.Timeout") ||
           name == QLatin1String("org.freedesktop.DBus.Error.TimedOut");
}

// A call to a connection that is no longer on the bus.
bool gone(const QDBusMessage& error)
{
    const QString name = error.errorName();
    return name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
           name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

std::optional<core::Point> pair_of(const QVariant& value)
{
    if (!value.canConvert<QDBusArgument>()) {
        return std::nullopt;
    }
    const auto argument = value.value<QDBusArgument>();
    int first = 0;
    int second = 0;
    argument.beginStructure();
    argument >> first >> second;
    argument.endStructure();
    return core::Point{first, second};
}

// The streams of Start's answer, a(ua{sv}); a stream without a place or size is left out, as
// nothing could say where its pixels belong.
std::vector<PortalStream> streams_of(const QVariant& value)
{
    std::vector<PortalStream> streams;
    if (!value.canConvert<QDBusArgument>()) {
        return streams;
    }
    const auto argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        uint node = 0;
        QVariantMap properties;
        argument.beginStructure();
        argument >> node >> properties;
        argument.endStructure();
        const auto position = pair_of(properties.value(QStringLiteral("position")));
        const auto size = pair_of(properties.value(QStringLiteral("size")));
        if (size && size->x > 0 && size->y > 0) {
            streams.push_back({node, {position.value_or(core::Point{}), {size->x, size->y}}});
        }
    }
    argument.endArray();
    return streams;
}

}  // namespace

PortalSession::PortalSession(std::string restore_token, Granted granted, Failed failed, Closed closed,
                             TokenChanged token_changed)
    : m_restore_token(std::move(restore_token)), m_granted(std::move(granted)), m_failed(std::move(failed)),
      m_closed(std::move(closed)), m_token_changed(std::move(token_changed))
{
    m_probe.setInterval(kProbeIntervalMs);
    connect(&m_probe, &QTimer::timeout, this, [this] { guarded([this] { probe(); }); });
}

PortalSession::~PortalSession()
{
    unsubscribe();
    close_session();
}

void PortalSession::close_session()
{
    if (!m_session.isEmpty()) {
        bus().disconnect(kService, m_session, kSession, QStringLiteral("Closed"), this,
                         SLOT(on_closed(QVariantMap)));
        bus().send(QDBusMessage::createMethodCall(portal(), m_session, kSession, QStringLiteral("Close")));
        m_session.clear();
    }
}

QString PortalSession::portal() const
{
    // Once the portal has answered, the session's steps go to that same process: a portal
    // started anew meanwhile would not know the session.
    return m_portal.isEmpty() ? kService : m_portal;
}

void PortalSession::start()
{
    if (!bus().isConnected()) {
        fail(ScreenAccess::no_portal);
        return;
    }
    begin();
}

void PortalSession::begin()
{
    ++m_generation;
    ++m_attempts;
    unsubscribe();
    close_session();
    m_portal.clear();
    auto message = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    message << kScreenCast;
    m_step = Step::properties;
    m_since_answer.start();
    m_probe.start();
    auto* watcher = new QDBusPendingCallWatcher(bus().asyncCall(message, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation = m_generation](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                guarded([&] {
                    if (generation == m_generation && m_step == Step::properties) {
                        check_portal(call->reply());
                    }
                });
            });
}

void PortalSession::retry()
{
    if (m_attempts < kAttempts) {
        begin();
    } else {
        fail(ScreenAccess::no_answer);
    }
}

void PortalSession::call_failed(const QDBusMessage& error)
{
    if (unanswered(error) || (!m_portal.isEmpty() && gone(error))) {
        retry();
    } else {
        fail(ScreenAccess::no_portal);
    }
}

void PortalSession::probe()
{
    if (m_since_answer.elapsed() >= kSilenceLimitMs) {
        fail(ScreenAccess::no_answer);
        return;
    }
    if (m_probing) {
        return;
    }
    m_probing = true;
    // Any connection answers this by itself, even while the portal is busy with something else.
    const auto message = QDBusMessage::createMethodCall(
        portal(), kPath, QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    auto* watcher = new QDBusPendingCallWatcher(bus().asyncCall(message, kProbeIntervalMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation = m_generation](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                m_probing = false;
                guarded([&] {
                    if (generation != m_generation || m_step == Step::done) {
                        return;
                    }
                    const QDBusMessage reply = call->reply();
                    if (reply.type() == QDBusMessage::ReplyMessage) {
                        m_since_answer.restart();
                    } else if (!m_portal.isEmpty() && gone(reply)) {
                        retry();
                    }
                });
            });
}

void PortalSession::check_portal(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage) {
        call_failed(reply);
        return;
    }
    m_portal = reply.service();
    m_since_answer.restart();
    if (reply.arguments().isEmpty()) {
        fail(ScreenAccess::no_portal);
        return;
    }
    const auto properties = qdbus_cast<QVariantMap>(reply.arguments().constFirst());
    m_version = properties.value(QStringLiteral("version")).toUInt();
    const uint cursor_modes = properties.value(QStringLiteral("AvailableCursorModes")).toUInt();
    if ((cursor_modes & kCursorAsMetadata) == 0) {
        fail(ScreenAccess::no_pointer_metadata);
        return;
    }
    // A session of its own each time: the portal may still hold the one before, closing.
    request(Step::create_session, QStringLiteral("CreateSession"), {},
            {{QStringLiteral("session_handle_token"),
              QStringLiteral("vistrel_session_%1").arg(QRandomGenerator::global()->generate())}});
}

void PortalSession::request(Step step, const QString& method, const QList<QVariant>& arguments,
                            QVariantMap options)
{
    // The portal answers on a request object whose path follows from our bus name and the token:
    // subscribe to it before asking, or a quick answer could come before anyone listens.
    // Random too: the request objects of a session started before this one may still be there.
    const QString token =
        QStringLiteral("vistrel%1_%2").arg(++m_requests).arg(QRandomGenerator::global()->generate());
    QString sender = bus().baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    unsubscribe();
    m_request_path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    subscribe();
    options.insert(QStringLiteral("handle_token"), token);

    auto message = QDBusMessage::createMethodCall(portal(), kPath, kScreenCast, method);
    message.setArguments(arguments);
    message << options;
    m_step = step;
    auto* watcher = new QDBusPendingCallWatcher(bus().asyncCall(message, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, step, generation = m_generation](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                guarded([&] {
                    const QDBusPendingReply<QDBusObjectPath> reply = *call;
                    if (generation != m_generation || m_step != step) {
                        return;
                    }
                    if (reply.isError()) {
                        call_failed(reply.reply());
                        return;
                    }
                    m_since_answer.restart();
                    if (reply.value().path() != m_request_path) {
                        // Portals older than the handle_token option answer on a path of their own.
                        unsubscribe();
                        m_request_path = reply.value().path();
                        subscribe();
                    }
                });
            });
}

void PortalSession::on_response(uint code, const QVariantMap& results)
{
    guarded([&] {
        m_since_answer.restart();
        if (code != 0) {
            // 1: the user said no; 2: the portal could not go on, for a reason it does not give.
            fail(code == 1 ? ScreenAccess::refused : ScreenAccess::portal_failed);
            return;
        }
        switch (m_step) {
        case Step::create_session: {
            m_session = results.value(QStringLiteral("session_handle")).toString();
            QVariantMap options{
                {QStringLiteral("types"), QVariant::fromValue(kMonitors)},
                {QStringLiteral("multiple"), true},
                {QStringLiteral("cursor_mode"), QVariant::fromValue(kCursorAsMetadata)},
            };
            if (m_version >= kFirstVersionThatPersists) {
                options.insert(QStringLiteral("persist_mode"), QVariant::fromValue(kPersistUntilRevoked));
                if (!m_restore_token.empty()) {
                    options.insert(QStringLiteral("restore_token"), QString::fromStdString(m_restore_token));
                }
            }
            request(Step::select_sources, QStringLiteral("SelectSources"),
                    {QVariant::fromValue(QDBusObjectPath(m_session))}, std::move(options));
            break;
        }
        case Step::select_sources:
            request(Step::start, QStringLiteral("Start"),
                    {QVariant::fromValue(QDBusObjectPath(m_session)), QString()}, {});
            break;
        case Step::start:
            m_streams = streams_of(results.value(QStringLiteral("streams")));
            if (auto token = results.value(QStringLiteral("restore_token")).toString().toStdString();
                !token.empty()) {
                // An attempt from the first step again asks with the new one too.
                m_restore_token = std::move(token);
                m_token_changed(m_restore_token);
            }
            if (m_streams.empty()) {
                fail(ScreenAccess::portal_failed);
                return;
            }
            open_remote();
            break;
        case Step::idle:
        case Step::properties:
        case Step::open_remote:
        case Step::done:
            break;
        }
    });
}

void PortalSession::on_closed(const QVariantMap&)
{
    guarded([&] {
        bus().disconnect(kService, m_session, kSession, QStringLiteral("Closed"), this,
                         SLOT(on_closed(QVariantMap)));
        // A closed session is not closed again.
        m_session.clear();
        m_closed();
    });
}

void PortalSession::open_remote()
{
    unsubscribe();
    auto message =
        QDBusMessage::createMethodCall(portal(), kPath, kScreenCast, QStringLiteral("OpenPipeWireRemote"));
    message << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariantMap{};
    m_step = Step::open_remote;
    auto* watcher = new QDBusPendingCallWatcher(bus().asyncCall(message, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation = m_generation](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                guarded([&] {
                    const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *call;
                    if (generation != m_generation || m_step != Step::open_remote) {
                        return;
                    }
                    if (reply.isError()) {
                        call_failed(reply.reply());
                        return;
                    }
                    // The reply's descriptor closes with it; PipeWire gets one of its own.
                    auto remote = std::make_unique<FileDescriptor>(
                        fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 3));
                    if (remote->get() < 0) {
                        fail(ScreenAccess::no_portal);
                        return;
                    }
                    m_step = Step::done;
                    m_probe.stop();
                    bus().connect(kService, m_session, kSession, QStringLiteral("Closed"), this,
                                  SLOT(on_closed(QVariantMap)));
                    m_granted({std::move(m_streams), std::move(remote)});
                });
            });
}

void PortalSession::subscribe()
{
    bus().connect(kService, m_request_path, kRequest, QStringLiteral("Response"), this,
                  SLOT(on_response(uint, QVariantMap)));
}

void PortalSession::unsubscribe()
{
    if (!m_request_path.isEmpty()) {
        bus().disconnect(kService, m_request_path, kRequest, QStringLiteral("Response"), this,
                         SLOT(on_response(uint, QVariantMap)));
        m_request_path.clear();
    }
}

void PortalSession::fail(ScreenAccess reason)
{
    if (m_step == Step::done) {
        return;
    }
    m_step = Step::done;
    m_probe.stop();
    unsubscribe();
    m_failed(reason);
}

}  // namespace vistrel::platform
