#pragma once

// Stand-ins for meeting-store and device types until their own headers land; the same
// shapes as theirs, so the switch is a change of includes.

#include "base/Files.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <expected>
#include <optional>
#include <variant>

namespace vesmar {

struct Segment {
    double start = 0;
    double end = 0;
    QString text;
    friend bool operator==(const Segment&, const Segment&) = default;
    QJsonObject toJson() const
    {
        return {{QStringLiteral("start"), start}, {QStringLiteral("end"), end}, {QStringLiteral("text"), text}};
    }
};

enum class TranscriptLanguage { bg, cs, da, de, el, en, es, et, fi, fr, hr, hu, it, lt, lv, mt, nl, pl, pt, ro, ru, sk, sl, sv, uk };
namespace transcriptLanguage {
inline QString code(TranscriptLanguage l)
{
    static const char* codes[] = {"bg", "cs", "da", "de", "el", "en", "es", "et", "fi", "fr", "hr", "hu", "it",
                                  "lt", "lv", "mt", "nl", "pl", "pt", "ro", "ru", "sk", "sl", "sv", "uk"};
    return QString::fromLatin1(codes[int(l)]);
}
} // namespace transcriptLanguage

struct TranscriptEvent {
    struct Settled { Segment segment; friend bool operator==(const Settled&, const Settled&) = default; };
    struct Volatile { QString text; friend bool operator==(const Volatile&, const Volatile&) = default; };
    struct Failed { QString text; friend bool operator==(const Failed&, const Failed&) = default; };
    std::variant<Settled, Volatile, Failed> value;
    friend bool operator==(const TranscriptEvent&, const TranscriptEvent&) = default;
};

class MeetingFiles {
public:
    MeetingFiles(QString folder, QString stem) : folder_(std::move(folder)), stem_(std::move(stem)) {}
    const QString& folder() const { return folder_; }
    const QString& stem() const { return stem_; }
    QString url(QStringView suffix) const { return QDir(folder_).filePath(stem_ + suffix.toString()); }
    QString audio() const { return url(u".wav"); }
    QString micAudio() const { return url(u".mic.wav"); }
    QString callAudio() const { return url(u".system.wav"); }
    QString liveDraft() const { return url(u"_live.md"); }
    QString json() const { return url(u".json"); }
    friend bool operator==(const MeetingFiles&, const MeetingFiles&) = default;
    static MeetingFiles makeNew(const QString& folder, const QDateTime& startedAt, const std::optional<QString>& title,
                                const QTimeZone& zone)
    {
        const QString base = startedAt.toTimeZone(zone).toString(QStringLiteral("yyyy-MM-dd_HHmm"));
        const QString slug = title ? QStringLiteral("_") + QString(*title).replace(QLatin1Char(' '), QLatin1Char('-')) : QString();
        QString stem = base + slug;
        auto taken = [&](const QString& st) {
            return !QDir(folder).entryList({st + QStringLiteral(".*"), st + QStringLiteral("_live.md")}, QDir::Files).isEmpty();
        };
        for (int n = 2; taken(stem); ++n)
            stem = base + QStringLiteral("-") + QString::number(n) + slug;
        return MeetingFiles(folder, stem);
    }

private:
    QString folder_;
    QString stem_;
};

namespace MeetingTitle {
inline std::optional<QString> clean(const QString& text)
{
    QString s = text.simplified().left(200).trimmed();
    if (s.isEmpty())
        return std::nullopt;
    return s;
}
} // namespace MeetingTitle

struct MeetingsFolder {
    QString url;
    bool createsWhenMissing = false;
    static QString storedPath(const QString& folder)
    {
        QString p = QDir::cleanPath(folder);
        return p;
    }
    bool isReachable() const { return createsWhenMissing || QFileInfo(url).isDir(); }
};

namespace MeetingJSON {
struct Failure {
    int code = 0;
    friend bool operator==(const Failure&, const Failure&) = default;
};
inline ErrorIdentity errorIdentity(const Failure& f) { return coreErrorIdentity("MeetingJSON.Failure", f.code); }
} // namespace MeetingJSON

struct MeetingRecord {
    struct Model {
        QString name;
        QString licence;
        QString attribution;
        friend bool operator==(const Model&, const Model&) = default;
    };
    struct Live {
        Model model;
        QList<Segment> segments;
        std::optional<QString> incomplete;
    };
    std::int64_t schemaVersion = 3;
    QDateTime startedAt;
    QString language;
    QString audioFile;
    std::optional<Live> live;
    std::optional<QJsonValue> gaps;
    std::optional<QJsonValue> zeroSignal;
    std::optional<QString> stopReason;
    std::optional<QString> title;
    std::optional<QString> titleSource;
    std::optional<QString> callAudioFile;
    std::optional<QString> micAudioFile;

    std::expected<void, MeetingJSON::Failure> write(const QString& path) const
    {
        QJsonObject o{{QStringLiteral("schemaVersion"), qint64(schemaVersion)},
                      {QStringLiteral("startedAt"), startedAt.toString(Qt::ISODate)},
                      {QStringLiteral("language"), language},
                      {QStringLiteral("audioFile"), audioFile}};
        if (live) {
            QJsonArray segs;
            for (const Segment& s : live->segments)
                segs.append(s.toJson());
            QJsonObject l{{QStringLiteral("model"), QJsonObject{{QStringLiteral("name"), live->model.name}}},
                          {QStringLiteral("segments"), segs}};
            if (live->incomplete)
                l.insert(QStringLiteral("incomplete"), *live->incomplete);
            o.insert(QStringLiteral("live"), l);
        }
        auto put = [&](const char* k, const auto& v) {
            if (v)
                o.insert(QLatin1String(k), QJsonValue(*v));
        };
        put("gaps", gaps);
        put("zeroSignal", zeroSignal);
        put("stopReason", stopReason);
        put("title", title);
        put("titleSource", titleSource);
        put("callAudioFile", callAudioFile);
        put("micAudioFile", micAudioFile);
        if (auto w = files::writeAtomically(path, QJsonDocument(o).toJson()); !w)
            return std::unexpected(MeetingJSON::Failure{w.error().code});
        return {};
    }
};

struct AudioInputDevice {
    QString id;
    QString name;
    bool isDefault = false;
    friend bool operator==(const AudioInputDevice&, const AudioInputDevice&) = default;
};

} // namespace vesmar
