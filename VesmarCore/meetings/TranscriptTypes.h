#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <variant>

namespace vesmar {

// One timed passage of transcript text, in seconds from the start of the recording.
struct Segment {
    double start = 0;
    double end = 0;
    QString text;

    friend bool operator==(const Segment&, const Segment&) = default;

    // Exactly "start", "end" and "text".
    QJsonObject toJson() const;
    // All three keys are required, with their own types; anything else reads as nothing.
    static std::optional<Segment> fromJson(const QJsonValue& value);
    static QJsonValue listToJson(const QList<Segment>& segments);
    // One segment that does not read makes the whole list unreadable.
    static std::optional<QList<Segment>> listFromJson(const QJsonValue& value);
};

// The languages a meeting can be transcribed in, in declaration order.
enum class TranscriptLanguage {
    bg, cs, da, de, el, en, es, et, fi, fr, hr, hu, it, lt, lv, mt, nl, pl, pt, ro, ru, sk, sl, sv, uk
};

namespace transcriptLanguage {
const std::array<TranscriptLanguage, 25>& allCases();
// The two-letter code, which is also the JSON form.
QString code(TranscriptLanguage language);
// Exact, case-sensitive match of one of the codes.
std::optional<TranscriptLanguage> fromCode(QStringView code);
} // namespace transcriptLanguage

// What a live engine emits while it listens.
struct TranscriptEvent {
    // A passage the engine will not change any more.
    struct Settled {
        Segment segment;
        friend bool operator==(const Settled&, const Settled&) = default;
    };
    // The text after the last settled passage; each replaces the previous one.
    struct Volatile {
        QString text;
        friend bool operator==(const Volatile&, const Volatile&) = default;
    };
    // The engine failed; the text is for the log. The last event of the stream.
    struct Failed {
        QString text;
        friend bool operator==(const Failed&, const Failed&) = default;
    };

    std::variant<Settled, Volatile, Failed> value;

    friend bool operator==(const TranscriptEvent&, const TranscriptEvent&) = default;
};

} // namespace vesmar
