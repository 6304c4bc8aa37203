#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace vesmar {

// A running application whose audio can be recorded; its identity is bundleID.
struct CallApp {
    QString bundleID;
    QString name;
    QString id() const { return bundleID; }
    friend bool operator==(const CallApp&, const CallApp&) = default;
};

inline size_t qHash(const CallApp& a, size_t seed = 0)
{
    return qHashMulti(seed, a.bundleID, a.name);
}

// Whose audio a call recording takes: one application, or the whole computer.
class CallScope {
public:
    static CallScope app(CallApp app) { return CallScope(std::move(app)); }
    static CallScope wholeComputer() { return CallScope(std::nullopt); }

    bool isWholeComputer() const { return !app_; }
    // Present for the app scope.
    const std::optional<CallApp>& callApp() const { return app_; }
    friend bool operator==(const CallScope&, const CallScope&) = default;

private:
    explicit CallScope(std::optional<CallApp> app) : app_(std::move(app)) {}
    std::optional<CallApp> app_;
};

} // namespace vesmar
