#pragma once

#include "extracts/ExtractTemplate.h"
#include "meetings/MeetingRecord.h"
#include "meetings/TranscriptTypes.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <expected>
#include <optional>

namespace vesmar {

// One extract to prepare: a built-in kind, or a custom one made from a saved template.
struct ExtractDefinition {
    enum class Kind { summary, decisions, tasks, custom };

    QString id;
    Kind kind = Kind::summary;
    QString name;        // empty for the built-in kinds
    QString instruction; // empty for the built-in kinds

    static const ExtractDefinition& summary();
    static const ExtractDefinition& decisions();
    static const ExtractDefinition& tasks();
    // Summary, decisions, tasks.
    static const QList<ExtractDefinition>& builtIn();
    // Their ids: the choice of a meeting that chose nothing.
    static const QStringList& builtInIDs();
    // The built-in id an older identifier ("podsumowanie", "decyzje", "zadania") stands for.
    static std::optional<QString> legacyID(const QString& id);

    static QString kindText(Kind kind);
    static std::optional<Kind> kindFromText(const QString& text);

    // Name and instruction trimmed; none when either is blank, the name has no slug or its
    // lower-cased slug is reserved.
    static std::optional<ExtractDefinition> custom(const QString& name, const QString& instruction);
    // The built-in definition of an id or of its older name.
    static std::optional<ExtractDefinition> builtInDefinition(const QString& id);
    // A definition read from storage names what it claims to be.
    bool isValid() const;

    QJsonObject toJson() const;
    // All four keys required.
    static std::optional<ExtractDefinition> fromJson(const QJsonValue& value);

    friend bool operator==(const ExtractDefinition&, const ExtractDefinition&) = default;
};

// A meeting's goal and the ids of the extracts chosen for it.
struct MeetingExtractsPlan {
    std::optional<QString> goal;
    std::optional<QStringList> chosen; // none: no choice made (the built-in extracts)

    MeetingExtractsPlan() = default;
    // The goal cleaned, older ids replaced by the built-in ones.
    MeetingExtractsPlan(const std::optional<QString>& goal, const std::optional<QStringList>& chosen);

    // Trimmed; none when nothing is left.
    static std::optional<QString> cleanGoal(const QString& text);
    // The definitions to prepare, in the chosen order; unknown ids are left out.
    QList<ExtractDefinition> resolve(const QList<ExtractTemplate>& templates) const;
    // Chosen "template:" ids that no saved template answers.
    QStringList missingTemplates(const QList<ExtractTemplate>& templates) const;

    friend bool operator==(const MeetingExtractsPlan&, const MeetingExtractsPlan&) = default;
};

struct ExtractSource {
    std::int64_t segment = 0; // from 1, in transcript order
    QString quote;
    double start = 0;

    friend bool operator==(const ExtractSource&, const ExtractSource&) = default;
};

struct ExtractLine {
    QString text;
    std::optional<ExtractSource> source;

    QJsonObject toJson() const;
    static std::optional<ExtractLine> fromJson(const QJsonValue& value);
    friend bool operator==(const ExtractLine&, const ExtractLine&) = default;
};

struct ExtractVersion {
    std::int64_t number = 1;
    MeetingRecord::Model model;
    QString instruction;
    std::optional<QString> goal;
    QDateTime createdAt;
    QString transcriptHash;
    QList<ExtractLine> lines;
    std::optional<QList<ExtractLine>> edited; // the user's own lines

    const QList<ExtractLine>& shownLines() const { return edited ? *edited : lines; }
    bool isEdited() const { return edited.has_value(); }
    bool isOffMac() const { return model.isOffMac(); }

    QJsonObject toJson() const;
    static std::optional<ExtractVersion> fromJson(const QJsonValue& value);
    friend bool operator==(const ExtractVersion&, const ExtractVersion&) = default;
};

// All versions of one extract of a meeting.
struct MeetingExtract {
    ExtractDefinition definition;
    QList<ExtractVersion> versions; // in the order they were added
    std::int64_t standing = 1;      // a version's number
    std::optional<QString> fileHash; // digest of the Markdown file as last written or taken in

    const QString& id() const { return definition.id; }
    // The version numbered standing, else the last one.
    std::optional<ExtractVersion> standingVersion() const;
    // Its position in versions, or -1 without versions.
    qsizetype standingIndex() const;

    QJsonObject toJson() const;
    // None for a value that does not decode, has no versions or a definition that is not valid.
    static std::optional<MeetingExtract> fromJson(const QJsonValue& value);

    friend bool operator==(const MeetingExtract&, const MeetingExtract&) = default;
};

// The statistics of one answer of a language model; never stored.
struct ExtractsModelRun {
    std::int64_t promptTokens = 0;
    double promptSeconds = 0;
    std::int64_t answerTokens = 0;
    double answerSeconds = 0;
    std::int64_t thinkingCharacters = 0;
    friend bool operator==(const ExtractsModelRun&, const ExtractsModelRun&) = default;
};

// The segment lines numbered from 1, texts trimmed, no speaker names, joined by "\n": its
// SHA-256 as 64 lower-case hexadecimal digits.
QString transcriptHash(const QList<Segment>& segments);

} // namespace vesmar
