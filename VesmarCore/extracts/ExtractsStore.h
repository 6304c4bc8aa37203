#pragma once

#include "base/ErrorLog.h"
#include "extracts/ExtractRecords.h"
#include "extracts/ExtractsError.h"
#include "extracts/MeetingExtractsPlan.h"
#include "meetings/MeetingFiles.h"
#include "meetings/MeetingTexts.h"
#include "meetings/TranscriptTypes.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <expected>
#include <functional>
#include <optional>
#include <variant>

namespace vesmar {

// A meeting's extracts as one read found them; a snapshot that goes stale with any write.
struct MeetingExtractsDocument {
    MeetingFiles files{QString(), QString()};
    QDateTime startedAt;
    std::optional<QString> title;
    std::optional<TranscriptLanguage> language;
    MeetingExtractsPlan plan;
    QList<MeetingExtract> extracts; // stored order, hand edits taken in
    QList<Segment> transcript;      // the final transcript with corrections; empty without one
    std::optional<QString> transcriptHash;
    QList<std::optional<QString>> speakers; // per segment; empty when no segment has a name
    QList<std::optional<QString>> ownNames; // the user's name on each segment the user spoke; empty when none
    QStringList readFromFile;    // ids whose Markdown file was taken in as a hand edit
    QStringList notRecorded;     // the same ids when recording them in the JSON failed
    QStringList unreadableFiles; // ids whose Markdown file exists but does not read
    bool unreadable = false;     // the stored extracts do not read in full: read only

    std::optional<MeetingExtract> extract(const QString& id) const;
    friend bool operator==(const MeetingExtractsDocument&, const MeetingExtractsDocument&) = default;
};

// The store's refusals.
enum class ExtractsStoreError {
    changedOutside,      // the Markdown file or its digest is not what the caller saw
    notFound,            // no such extract or version
    readOnly,            // the stored extracts do not read in full
    fileExists,          // a file with the extract's name that the store did not write
    fileUnreadable,      // the extract's Markdown file does not read
    nameTaken,           // the id, or the built-in kind, is stored under another name
    handEditNotRecorded, // a hand edit was taken in but could not be recorded
    fileNotPutBack,      // a Markdown file could not be put back after a failed JSON write
};
inline ErrorIdentity errorIdentity(ExtractsStoreError e)
{
    return coreErrorIdentity("Extracts.ExtractsStoreError", static_cast<int>(e));
}
// The case's name, "changedOutside".
QString caseName(ExtractsStoreError e);

// The bytes of a file are not UTF-8 text.
struct NotUTF8 {
    friend bool operator==(const NotUTF8&, const NotUTF8&) = default;
};
inline ErrorIdentity errorIdentity(const NotUTF8&)
{
    return coreErrorIdentity("Extracts.NotUTF8", 1);
}

using ExtractsStoreFailure = std::variant<ExtractsStoreError, ExtractsError>;
inline ErrorIdentity errorIdentity(const ExtractsStoreFailure& failure)
{
    return std::visit([](const auto& f) { return errorIdentity(f); }, failure);
}

// A meeting's extracts: the "extracts", "goal" and "extractPlan" keys of its JSON, and one
// Markdown file per extract showing its standing version, which the user may edit by hand.
// Every change re-reads the files, writes the Markdown file first and the JSON last, and
// puts the Markdown files back when the JSON cannot be written. Keeps nothing between calls;
// main thread.
class ExtractsStore {
public:
    // Speaker names per segment of the final transcript, from the meeting JSON; empty when
    // no segment has a name.
    using SpeakerNames =
        std::function<QList<std::optional<QString>>(const QJsonObject& meeting, const QList<Segment>& segments)>;

    TextCorrectionsReader corrections; // none: the final transcript as written
    SpeakerNames speakerNames;         // none: no names
    SpeakerNames ownNames;             // none: no segment is the user's
    QTimeZone zone = QTimeZone::systemTimeZone(); // of the Markdown headings

    std::expected<MeetingExtractsDocument, ExtractsError> read(const MeetingFiles& files) const;
    // The JSON reads and holds at least one extract; never fails.
    static bool hasExtracts(const MeetingFiles& files);

    // Stores a new version: version 1 of a new extract stands and gets its Markdown file; a
    // later one is added without standing.
    std::expected<MeetingExtract, ExtractsStoreFailure>
    addVersion(const ExtractDefinition& definition, const MeetingRecord::Model& model, const QString& instruction,
               const std::optional<QString>& goal, const QDateTime& createdAt, const QString& transcriptHash,
               const QList<ExtractLine>& lines, const MeetingFiles& files) const;
    // fileHash: the extract's fileHash in the document the caller shows.
    std::expected<MeetingExtract, ExtractsStoreFailure> chooseVersion(const QString& id, std::int64_t number,
                                                                      const std::optional<QString>& fileHash,
                                                                      const MeetingFiles& files) const;
    std::expected<MeetingExtract, ExtractsStoreFailure> recordEdit(const QString& id, std::int64_t number,
                                                                   const QList<ExtractLine>& lines,
                                                                   const std::optional<QString>& fileHash,
                                                                   const MeetingFiles& files) const;
    // Stores the plan keys (a none removes its key); works on read-only extracts too.
    static std::expected<void, ExtractsStoreFailure> updateJSON(const std::optional<QString>& goal,
                                                                const std::optional<QStringList>& chosen,
                                                                const MeetingFiles& files);
    // The same, logged instead of failing; true without touching the file when both are none.
    static bool savePlan(const std::optional<QString>& goal, const std::optional<QStringList>& chosen,
                         const MeetingFiles& files);

    // Settles the changes a killed process left unfinished in a meetings folder, found by
    // the notes beside their files: each file is made to agree with the meeting JSON again.
    // Returns how many notes were settled.
    int settleUnfinished(const QString& folder) const;

    // "# Name — Title — yyyy-MM-dd HH:mm", an empty line, then "- text [h:mm:ss]" or
    // "- text [no source]" per line.
    QString markdown(const ExtractDefinition& definition, const QList<ExtractLine>& lines,
                     const std::optional<QString>& title, const QDateTime& startedAt) const;
    static QString displayName(const ExtractDefinition& definition);
    // SHA-256 of the text without its trailing white space.
    static QString digest(const QString& markdown);
    // A hand-edited file back into lines; stamps find their sources in base, then in the transcript.
    static QList<ExtractLine> parseLines(const QString& text, const QList<ExtractLine>& base,
                                         const QList<Segment>& transcript);

    // The stored extracts and whether they are read only.
    static std::pair<QList<MeetingExtract>, bool> decodeExtracts(const QJsonObject& meeting);
    static void putExtracts(QJsonObject& meeting, const QList<MeetingExtract>& extracts);
    // Reads the meeting JSON, lets change alter it, writes it back. A change's own refusal
    // passes through; any other failure is notWritable ("json: ...").
    using Change = std::function<std::expected<void, ExtractsStoreFailure>(QJsonObject& meeting)>;
    static std::expected<void, ExtractsStoreFailure> editJSON(const MeetingFiles& files, const Change& change);

private:
    struct Written {
        QString path;
        std::optional<QString> before; // none: the file did not exist
    };
    using Body = std::function<std::expected<MeetingExtract, ExtractsStoreFailure>(
        const MeetingExtractsDocument& document, QList<MeetingExtract>& extracts, QList<Written>& written)>;

    // only: the one extract whose entry the JSON takes, read-only extracts around it allowed
    // (a settling of a killed write); none: every extract, refused while some do not read.
    std::expected<MeetingExtract, ExtractsStoreFailure> change(const MeetingFiles& files, const Body& body,
                                                               const std::optional<QString>& only = std::nullopt) const;
    std::expected<void, ExtractsStoreFailure> writeMarkdown(MeetingExtract& extract,
                                                            const MeetingExtractsDocument& document,
                                                            QList<Written>& written) const;
    static bool putBack(const Written& written);
};

} // namespace vesmar
