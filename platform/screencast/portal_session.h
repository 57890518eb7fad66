#pragma once

#include "core/geometry.h"
#include "platform/display.h"
#include "platform/file_descriptor.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QDBusMessage;

namespace vistrel::platform {

// One monitor the portal shares: its PipeWire node and its place on the desktop.
struct PortalStream {
    std::uint32_t node = 0;
    core::Rect place;
};

// What the portal gave: the monitors' streams and the connection to PipeWire that reaches them.
struct PortalGrant {
    std::vector<PortalStream> streams;
    std::unique_ptr<FileDescriptor> remote;
};

// A session of the desktop's screen-cast portal (org.freedesktop.portal.ScreenCast) on the
// session bus, asking for every monitor with the pointer as metadata and a permission that lasts
// until it is revoked. Each step answers asynchronously and may take as long as the portal needs:
// at login it can be slow to start and busy for a while. Meanwhile the portal is asked every few
// seconds whether it is still there; the session fails as unanswered only when it has not answered
// at all for half a minute. A portal that went away in the middle of a step (it ended, or the bus
// gave up starting it) is asked again from the first step, a few times. Start waits for the user's
// answer to the desktop's dialog as long as it takes. The session closes with this object, or
// earlier when the desktop closes it (the user stopped sharing the screen), which `closed` hears
// of.
class PortalSession final : public QObject {
    Q_OBJECT
public:
    using Granted = std::function<void(PortalGrant)>;
    using Failed = std::function<void(ScreenAccess)>;
    using Closed = std::function<void()>;
    using TokenChanged = std::function<void(const std::string&)>;

    // Start spends `restore_token` and hands a new one, which goes to `token_changed` at once,
    // before the later steps that may still fail: only the new one asks again without a dialog.
    PortalSession(std::string restore_token, Granted granted, Failed failed, Closed closed,
                  TokenChanged token_changed);
    PortalSession(const PortalSession&) = delete;
    PortalSession& operator=(const PortalSession&) = delete;
    ~PortalSession() override;

    // Sends the first request; the answer comes to `granted` or `failed`, exactly once.
    void start();

private slots:
    void on_response(uint code, const QVariantMap& results);
    void on_closed(const QVariantMap& details);

private:
    enum class Step { idle, properties, create_session, select_sources, start, open_remote, done };

    void begin();
    void retry();
    void close_session();
    [[nodiscard]] QString portal() const;
    void probe();
    // A method call's failure: a portal that went away is asked again, any other error ends it.
    void call_failed(const QDBusMessage& error);
    void check_portal(const QDBusMessage& reply);
    void request(Step step, const QString& method, const QList<QVariant>& arguments, QVariantMap options);
    void subscribe();
    void unsubscribe();
    void fail(ScreenAccess reason);
    void open_remote();

    std::string m_restore_token;
    Granted m_granted;
    Failed m_failed;
    Closed m_closed;
    TokenChanged m_token_changed;
    Step m_step = Step::idle;
    QString m_request_path;
    QString m_session;
    std::uint32_t m_version = 0;
    std::vector<PortalStream> m_streams;
    // The portal's own connection, once it has answered: the one the session lives on.
    QString m_portal;
    int m_attempts = 0;
    // Tells replies to an earlier attempt apart, which are of no use any more.
    int m_generation = 0;
    QTimer m_probe;
    bool m_probing = false;
    QElapsedTimer m_since_answer;
    int m_requests = 0;
};

}  // namespace vistrel::platform
