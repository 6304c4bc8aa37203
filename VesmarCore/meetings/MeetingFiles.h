#pragma once

#include "base/ErrorLog.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QSet>
#include <QStringList>
#include <QTimeZone>

#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <optional>

namespace vesmar {

// A meeting: the files in a meetings folder that share one name stem. The value only
// names files; it checks and creates nothing.
class MeetingFiles {
public:
    MeetingFiles(QString folder, QString stem);

    const QString& folder() const { return folder_; }
    const QString& stem() const { return stem_; }

    // The folder joined with the stem followed by the suffix.
    QString url(QStringView suffix) const;
    QString audio() const;           // ".wav"
    QString micAudio() const;        // ".mic.wav"
    QString callAudio() const;       // ".system.wav"
    QString liveDraft() const;       // "_live.md"
    QString legacyLiveDraft() const; // "_na-zywo.md", only read
    QString json() const;            // ".json"
    QString transcript() const;      // ".md"
    // An extract's Markdown file: "." and the extract's id and ".md".
    QString extractFile(const QString& id) const;

    // A file name read from the meeting JSON ("audioFile" and the tracks) joined to the
    // folder, or nothing when it is not a plain name in the folder.
    std::optional<QString> fileNamed(QStringView name) const;

    // The live draft, falling back to its older name; a missing draft is reported as the
    // failure of the current name, one of more than limit bytes as EFBIG, unread.
    std::expected<QByteArray, PosixError> readLiveDraft(qsizetype limit = std::numeric_limits<qsizetype>::max()) const;

    // Same stems and the same stored folder paths (a trailing "/" does not count).
    bool sameMeeting(const MeetingFiles& other) const;
    friend bool operator==(const MeetingFiles&, const MeetingFiles&) = default;

    // Whether a name in the meetings folder belongs to this stem, compared by keys: the
    // stem and "." (after a leading "." too), or one of the two live drafts.
    bool ownsFileName(QStringView name) const;
    static bool ownsFileName(QStringView name, const MeetingFiles& files) { return files.ownsFileName(name); }

    // The files of a new meeting: the start to the minute in the zone, "-N" while any file
    // of the stem is in the folder, then "_" and the title's slug. Creates nothing.
    static MeetingFiles makeNew(const QString& folder, const QDateTime& startedAt,
                                const std::optional<QString>& title, const QTimeZone& zone);

    // Creates (claims) a new meeting's first file as makeNew names it. The claim must fail
    // with EEXIST when the name is taken (an exclusive create or move); the next free stem
    // is then tried, so two writers in the same minute never share a stem.
    using Claim = std::function<std::expected<void, PosixError>(const QString& path)>;
    static std::expected<MeetingFiles, PosixError> createNew(const QString& folder, const QDateTime& startedAt,
                                                             const std::optional<QString>& title,
                                                             const QTimeZone& zone, QStringView firstSuffix,
                                                             const Claim& claim = {});

    // Date-time part, then "-" and the number, then "_" and the slug; nothing validated.
    static QString composeStem(QStringView dateTimePart, std::optional<std::int64_t> number,
                               const std::optional<QString>& slug);
    struct StemParts {
        QString dateTimePart;
        std::optional<std::int64_t> number;
        friend bool operator==(const StemParts&, const StemParts&) = default;
    };
    // The date-time part and number at the start of a stem, or nothing for another name.
    static std::optional<StemParts> stemParts(QStringView stem);

    // A stem that can come only from this system: one path component of the stem grammar,
    // no "." (file suffixes begin with one), no NUL or line break.
    static bool isValidStem(QStringView stem);
    // A single file name: not empty, not "." or "..", no "/" and no NUL.
    static bool isPlainFileName(QStringView name);
    // A name this system writes whole in a meetings folder, under a temporary name first
    // (files::writeAtomically, writeExclusively): a stem (isValidStem) then ".json", ".md",
    // "_live.md" or an extract's ".<id>.md"; or "." and a stem and the suffix of one of the
    // notes of its audio (".import.pending", ".compressing", ".removing"); or a name earlier
    // versions wrote so on the way to a meeting's JSON or final transcript. Any other name in
    // the folder is another program's, whatever stem it begins with.
    static bool isWrittenWhole(QStringView name);
    // A temporary file of a final transcript's write in the form earlier versions gave it,
    // ".<stem>.md.new-<random>", which files::temporaryOf does not read.
    static bool isOlderWriteLeftover(QStringView name);
    // Removes from a meetings folder what writes of the names above left half done when a run
    // was killed, last changed before `before`: files::sweepWriteLeftovers for that folder.
    // Returns how many were removed.
    static int sweepWriteLeftovers(const QString& folder, const QDateTime& before);
    // The key under which names are compared: NFC, then full lower case.
    static QString nameKey(const QString& name);
    // The order of a listing's names: code points of their composed (NFC) form.
    static bool nameLess(const QString& a, const QString& b);

private:
    QString folder_;
    QString stem_;
};

// What a stem says: its start to the minute and its title made readable.
struct StemName {
    QDateTime startedAt;
    std::optional<QString> title;

    friend bool operator==(const StemName&, const StemName&) = default;

    static std::optional<StemName> parse(QStringView stem, const QTimeZone& zone);
};

// The stems that own a folder's names, for testing many candidate stems against one
// listing. Holds keys; candidates may not contain ".".
class StemsInUse {
public:
    explicit StemsInUse(const QStringList& names);
    bool isTaken(const QString& stem) const;
    void add(const QString& stem);

private:
    QSet<QString> keys_;
};

} // namespace vesmar
