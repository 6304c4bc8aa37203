#pragma once

#include "base/ErrorLog.h"
#include "base/Json.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>

#include <expected>
#include <optional>

// Reading servers' JSON answers: a required key that is absent, or any key of another
// type, makes the whole answer unreadable.
namespace vesmar::answers {

// Why an answer does not read; logged as its code.
struct DecodingError {
    enum Kind { dataCorrupted = 1, keyNotFound = 2, typeMismatch = 3 };
    Kind kind = dataCorrupted;
};
inline ErrorIdentity errorIdentity(const DecodingError& e)
{
    return coreErrorIdentity("Network.DecodingError", e.kind);
}

using Decoded = std::expected<QJsonObject, DecodingError>;

inline Decoded decodeObject(const QByteArray& body)
{
    auto object = json::parseObject(body);
    if (!object)
        return std::unexpected(DecodingError{DecodingError::dataCorrupted});
    return *object;
}

// A required or optional member of a given JSON type.
template <class Check>
std::expected<std::optional<QJsonValue>, DecodingError> member(const QJsonObject& object, const char* key,
                                                               bool required, Check isType)
{
    const auto found = object.find(QLatin1String(key));
    if (found == object.end() || found->isNull()) {
        if (required)
            return std::unexpected(DecodingError{DecodingError::keyNotFound});
        return std::nullopt;
    }
    if (!isType(*found))
        return std::unexpected(DecodingError{DecodingError::typeMismatch});
    return *found;
}

inline const auto isString = [](const QJsonValue& v) { return v.isString(); };
inline const auto isArray = [](const QJsonValue& v) { return v.isArray(); };
inline const auto isObject = [](const QJsonValue& v) { return v.isObject(); };
inline const auto isNumber = [](const QJsonValue& v) { return v.isDouble(); };
inline const auto isInteger = [](const QJsonValue& v) { return json::readInteger(v).has_value(); };

} // namespace vesmar::answers
