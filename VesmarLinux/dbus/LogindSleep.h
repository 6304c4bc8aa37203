#pragma once

#include "recording/SleepHold.h"

#include <QDBusConnection>

namespace vesmar {

// The system's sleep through systemd-logind on the system bus: a "delay" inhibitor of
// "sleep" while a recording runs, and PrepareForSleep as the notice.
class LogindSleep final : public SystemSleep {
    Q_OBJECT
public:
    explicit LogindSleep(QObject* parent = nullptr);
    // For tests: a given bus instead of the system bus.
    LogindSleep(QDBusConnection bus, QObject* parent = nullptr);

    std::expected<std::unique_ptr<SleepLock>, SleepHoldFailure> delaySleep(const QString& why) override;

private Q_SLOTS:
    void prepareForSleep(bool starting);

private:
    QDBusConnection bus_;
    bool toldNoBus_ = false;
};

} // namespace vesmar
