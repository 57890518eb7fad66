#pragma once

#include <QObject>

#include <functional>

class QScreen;

namespace vistrel::platform {

// Hears of the desktop's monitors changing: mutter's MonitorsChanged on the session bus, and
// XWayland's outputs as Qt sees them (their number or their places). A cast that ends around such
// a change was ended by the desktop, not by the user.
class MonitorsWatch final : public QObject {
    Q_OBJECT
public:
    explicit MonitorsWatch(std::function<void()> changed);
    MonitorsWatch(const MonitorsWatch&) = delete;
    MonitorsWatch& operator=(const MonitorsWatch&) = delete;
    ~MonitorsWatch() override;

private slots:
    void on_monitors_changed();

private:
    void watch_screen(const QScreen* screen);

    std::function<void()> m_changed;
};

}  // namespace vistrel::platform
