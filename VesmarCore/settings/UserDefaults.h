#pragma once

#include <QHash>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <optional>

class QSettings;

namespace vesmar {

// The store of persisted settings. Every value is kept as a text.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;
    virtual std::optional<QString> stringForKey(const QString& key) const = 0;
    virtual void setString(const QString& key, const QString& value) = 0;
    virtual void removeObject(const QString& key) = 0;
    // Writes pending changes to disk; whether everything set so far is there. A store that
    // keeps nothing there has nothing to do.
    virtual bool sync() { return true; }
};

// The application's defaults: QSettings of organisation and application "Vesmar", with
// the launch-argument domain ("-KEY VALUE" on the command line) in front of it. A value
// given on the command line wins for this run only; writes go to the persistent store.
class QSettingsDefaults final : public UserDefaults {
public:
    explicit QSettingsDefaults(QVariantMap argumentDomain = {});
    // For tests: a settings file of one's own.
    QSettingsDefaults(const QString& iniPath, QVariantMap argumentDomain);
    ~QSettingsDefaults() override;

    std::optional<QString> stringForKey(const QString& key) const override;
    void setString(const QString& key, const QString& value) override;
    void removeObject(const QString& key) override;

    const QVariantMap& argumentDomain() const { return arguments_; }
    void setArgumentDomain(QVariantMap arguments) { arguments_ = std::move(arguments); }
    bool sync() override;

private:
    std::unique_ptr<QSettings> settings_;
    QVariantMap arguments_;
};

// Texts in memory, forgotten when the object goes: tests and the screenshot tour.
class MemoryDefaults final : public UserDefaults {
public:
    std::optional<QString> stringForKey(const QString& key) const override;
    void setString(const QString& key, const QString& value) override;
    void removeObject(const QString& key) override;

    QHash<QString, QString> values() const;

private:
    mutable std::mutex mutex_;
    QHash<QString, QString> values_;
};

} // namespace vesmar
