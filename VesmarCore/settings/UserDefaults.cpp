#include "UserDefaults.h"

#include <QSettings>

namespace vesmar {

namespace {
const QString kOrganisation = QStringLiteral("Vesmar");
const QString kApplication = QStringLiteral("Vesmar");
} // namespace

QSettingsDefaults::QSettingsDefaults(QVariantMap argumentDomain)
    : settings_(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, kOrganisation, kApplication))
    , arguments_(std::move(argumentDomain))
{
}

QSettingsDefaults::QSettingsDefaults(const QString& iniPath, QVariantMap argumentDomain)
    : settings_(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
    , arguments_(std::move(argumentDomain))
{
}

QSettingsDefaults::~QSettingsDefaults() = default;

std::optional<QString> QSettingsDefaults::stringForKey(const QString& key) const
{
    // A list given on the command line is no text, as for the persistent values.
    if (const auto it = arguments_.constFind(key); it != arguments_.constEnd()) {
        if (it->typeId() == QMetaType::QString)
            return it->toString();
        return std::nullopt;
    }
    const QVariant value = settings_->value(key);
    if (!value.isValid() || value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

void QSettingsDefaults::setString(const QString& key, const QString& value)
{
    settings_->setValue(key, value);
}

void QSettingsDefaults::removeObject(const QString& key)
{
    settings_->remove(key);
}

bool QSettingsDefaults::sync()
{
    settings_->sync();
    // QSettings keeps its first error, so after any failure nothing counts as stored.
    return settings_->status() == QSettings::NoError;
}

std::optional<QString> MemoryDefaults::stringForKey(const QString& key) const
{
    std::lock_guard lock(mutex_);
    if (const auto it = values_.constFind(key); it != values_.constEnd())
        return *it;
    return std::nullopt;
}

void MemoryDefaults::setString(const QString& key, const QString& value)
{
    std::lock_guard lock(mutex_);
    values_.insert(key, value);
}

void MemoryDefaults::removeObject(const QString& key)
{
    std::lock_guard lock(mutex_);
    values_.remove(key);
}

QHash<QString, QString> MemoryDefaults::values() const
{
    std::lock_guard lock(mutex_);
    return values_;
}

} // namespace vesmar
