#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vesmar {

// The identifiers no custom extract may take: the built-in extracts and their older names.
const QStringList& reservedExtractIDs();

// A saved custom extract.
struct ExtractTemplate {
    QString name;
    QString instruction;

    // The name and instruction trimmed; none when either is blank, the name has no slug,
    // or its slug is a built-in extract's identifier.
    static std::optional<ExtractTemplate> make(const QString& name, const QString& instruction);
    // "template:" and the lower-cased slug of the name, or the name itself without a slug.
    QString id() const;

    friend bool operator==(const ExtractTemplate&, const ExtractTemplate&) = default;
};

} // namespace vesmar
