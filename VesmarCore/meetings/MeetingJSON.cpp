#include "MeetingJSON.h"

#include "base/Files.h"
#include "base/Json.h"
#include "base/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

#include <cerrno>
#include <cmath>
#include <map>
#include <mutex>

namespace vesmar::MeetingJSON {
namespace {

bool allNumbersFinite(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Double: return std::isfinite(value.toDouble());
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        return std::all_of(array.begin(), array.end(), [](const QJsonValue& v) { return allNumbersFinite(v); });
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        return std::all_of(object.begin(), object.end(), [](const QJsonValue& v) { return allNumbersFinite(v); });
    }
    default: return true;
    }
}

// One mutex per meeting JSON path, alive while someone holds or waits for it.
std::shared_ptr<std::mutex> mutexFor(const QString& path)
{
    static std::mutex registryMutex;
    static std::map<QString, std::weak_ptr<std::mutex>> registry;
    const QString key = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    std::lock_guard guard(registryMutex);
    for (auto it = registry.begin(); it != registry.end();) {
        if (it->second.expired())
            it = registry.erase(it);
        else
            ++it;
    }
    auto& slot = registry[key];
    auto mutex = slot.lock();
    if (!mutex) {
        mutex = std::make_shared<std::mutex>();
        slot = mutex;
    }
    return mutex;
}

std::expected<void, Failure> writeUnlocked(QJsonObject object, const QString& path)
{
    const auto old = json::readInteger(object.value(QLatin1String("schemaVersion")));
    const std::int64_t version = old && *old > currentSchemaVersion ? *old : currentSchemaVersion;
    object.insert(QStringLiteral("schemaVersion"), static_cast<qint64>(version));
    const auto bytes = encoded(object);
    if (!bytes)
        return std::unexpected(bytes.error());
    const auto written = files::writeAtomically(path, *bytes);
    if (!written)
        return std::unexpected(Failure{Failure::Kind::writeFailed, written.error().code});
    return {};
}

} // namespace

ErrorIdentity errorIdentity(const Failure& failure)
{
    switch (failure.kind) {
    case Failure::Kind::readFailed:
    case Failure::Kind::writeFailed: return vesmar::errorIdentity(PosixError{failure.code});
    case Failure::Kind::parseFailed: return json::errorIdentity(json::ParseError{failure.code, 0});
    case Failure::Kind::notAnObject: return coreErrorIdentity("MeetingJSON.NotAnObject", 1);
    case Failure::Kind::notEncodable: return coreErrorIdentity("MeetingJSON.NotEncodable", 1);
    case Failure::Kind::decodeFailed: return coreErrorIdentity("MeetingJSON.DecodeFailed", 1);
    case Failure::Kind::tooLarge: return coreErrorIdentity("MeetingJSON.TooLarge", 1);
    }
    return coreErrorIdentity("MeetingJSON.Failure", 0);
}

std::expected<QByteArray, Failure> encoded(const QJsonObject& object)
{
    if (!allNumbersFinite(object))
        return std::unexpected(Failure{Failure::Kind::notEncodable, 0});
    QByteArray bytes = json::serialize(object, json::Style::pretty);
    bytes += '\n';
    if (bytes.size() > maxFileBytes) {
        qCWarning(coreLog, "A meeting JSON of %lld bytes is above the %lld any reader takes; not written",
                  static_cast<long long>(bytes.size()), static_cast<long long>(maxFileBytes));
        return std::unexpected(Failure{Failure::Kind::tooLarge, 0});
    }
    return bytes;
}

std::expected<void, Failure> write(QJsonObject object, const QString& path)
{
    FileLock lock(path);
    return writeUnlocked(std::move(object), path);
}

std::expected<QByteArray, Failure> readBytes(const QString& path)
{
    auto bytes = files::readAllUpTo(path, maxFileBytes);
    if (!bytes) {
        if (bytes.error().code == EFBIG)
            return std::unexpected(Failure{Failure::Kind::tooLarge, 0});
        return std::unexpected(Failure{Failure::Kind::readFailed, bytes.error().code});
    }
    return std::move(*bytes);
}

std::expected<QJsonObject, Failure> read(const QString& path)
{
    const auto bytes = readBytes(path);
    if (!bytes)
        return std::unexpected(bytes.error());
    auto object = json::parseObject(*bytes);
    if (!object) {
        if (object.error().code == json::ParseError::notAnObject)
            return std::unexpected(Failure{Failure::Kind::notAnObject, 0});
        return std::unexpected(Failure{Failure::Kind::parseFailed, object.error().code});
    }
    return std::move(*object);
}

std::expected<bool, Failure> edit(const QString& path, const std::function<bool(QJsonObject&)>& change)
{
    FileLock lock(path);
    auto object = read(path);
    if (!object)
        return std::unexpected(object.error());
    if (!change(*object))
        return false;
    const auto written = writeUnlocked(std::move(*object), path);
    if (!written)
        return std::unexpected(written.error());
    return true;
}

FileLock::FileLock(const QString& path)
    : mutex_(mutexFor(path))
{
    mutex_->lock();
}

FileLock::~FileLock()
{
    mutex_->unlock();
}

} // namespace vesmar::MeetingJSON
