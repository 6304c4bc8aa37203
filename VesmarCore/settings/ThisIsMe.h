#pragma once

#include "base/ErrorLog.h"

#include <QJsonObject>
#include <QString>

#include <expected>
#include <optional>

namespace vesmar {

// Who the user is among a meeting's speakers: a name and, optionally, the remembered
// voice that is the user's own. No value means Nobody.
struct ThisIsMe {
    QString name;                      // cleaned, never empty
    std::optional<QString> remembered; // id of a remembered voice

    // Words of the name joined by single spaces; none when the name has no words.
    static std::optional<ThisIsMe> make(const QString& name, std::optional<QString> remembered = std::nullopt);
    static QString cleanName(const QString& name);

    enum class DecodeError { notJSON = 1, notAnObject, nameMissing, blankName, rememberedNotText };
    static std::expected<ThisIsMe, DecodeError> fromJSON(const QJsonObject& object);
    QJsonObject toJSON() const;
    QString jsonText() const;

    // The stored setting; Nobody (logged) when the text does not read.
    static std::optional<ThisIsMe> read(const std::optional<QString>& text);

    friend bool operator==(const ThisIsMe&, const ThisIsMe&) = default;
};

inline ErrorIdentity errorIdentity(ThisIsMe::DecodeError e)
{
    return coreErrorIdentity("ThisIsMe.DecodeError", static_cast<int>(e));
}

} // namespace vesmar
