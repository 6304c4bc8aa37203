#pragma once

#include "audio/CallSides.h"
#include "meetings/MeetingTexts.h"
#include "meetings/TranscriptTypes.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <variant>

namespace vesmar {

// The user's corrections of one final transcript, stored under "corrections" of the
// meeting JSON: every operation (undone ones included) and how many are in effect. The
// final transcript itself never changes; readers apply the journal to its segments.
struct TranscriptCorrections {
    // Whom a segment is assigned to.
    struct Assignment {
        struct Voice {
            int number = 0;
            QDateTime analysis; // createdAt of the speaker analysis the number belongs to
            friend bool operator==(const Voice&, const Voice&) = default;
        };
        struct Named {
            QString name;
            friend bool operator==(const Named&, const Named&) = default;
        };
        struct Side {
            CallSide side = CallSide::me;
            friend bool operator==(const Side&, const Side&) = default;
        };
        struct Nobody {
            friend bool operator==(const Nobody&, const Nobody&) = default;
        };
        std::variant<Voice, Named, Side, Nobody> value;
        friend bool operator==(const Assignment&, const Assignment&) = default;

        static Assignment voice(int number, QDateTime analysis) { return {Voice{number, std::move(analysis)}}; }
        static Assignment named(QString name) { return {Named{std::move(name)}}; }
        static Assignment side(CallSide side) { return {Side{side}}; }
        static Assignment nobody() { return {Nobody{}}; }
    };

    struct Operation {
        QString op; // "edit", "reset", "assign", "unassign"; other texts are kept as read
        std::int64_t segment = 0;
        double start = 0; // the segment's start when the operation was made
        std::optional<QString> text;
        std::optional<std::int64_t> voice;
        std::optional<QDateTime> analysis;
        std::optional<QString> name;
        std::optional<QString> side;
        std::optional<QDateTime> at;
        bool foreign = false; // an "assign" read with keys this version does not know

        friend bool operator==(const Operation&, const Operation&) = default;

        static Operation make(QString op, std::int64_t segment, double start, std::optional<QString> text,
                              std::optional<QDateTime> at);
        // None for a name that cleans to nothing.
        static std::optional<Operation> assigning(std::int64_t segment, double start, const Assignment& assignment,
                                                  std::optional<QDateTime> at);
        std::optional<Assignment> assignment() const;
        bool matches(const QList<Segment>& segments) const;

        // Fails for a missing "op", "segment" or "start", or a value of the wrong type.
        static std::optional<Operation> read(const QJsonValue& value);
        QJsonObject write() const;
    };

    QDateTime final; // createdAt of the final transcript the journal belongs to
    QList<Operation> operations;
    qsizetype applied = 0;
    std::optional<QString> markdown; // digest of the corrected body last written
    bool readable = true;            // read completely and exactly; not stored

    friend bool operator==(const TranscriptCorrections&, const TranscriptCorrections&) = default;

    // A time that matches no final transcript.
    static QDateTime distantPast();

    // applied defaults to every operation.
    static TranscriptCorrections make(QDateTime final, QList<Operation> operations = {},
                                      std::optional<qsizetype> applied = std::nullopt,
                                      std::optional<QString> markdown = std::nullopt);
    // Never fails; what does not read exactly makes the journal read only.
    static TranscriptCorrections read(const QJsonValue& value);
    QJsonObject write() const;

    QList<Segment> apply(const QList<Segment>& segments) const;
    std::map<qsizetype, Assignment> assignments(const QList<Segment>& segments) const;
    bool isWritable() const;
    void record(Operation operation);
    qsizetype unmatchedCount(const QList<Segment>& segments) const;
    bool canUndo() const { return applied > 0; }
    bool canRedo() const { return applied < operations.size(); }

    // What the meeting texts need of a stored "corrections" value: give this to
    // MeetingFinalText::read and MeetingLiveText::read.
    static TextCorrectionsReader textReader();
};

// A text's words joined by single spaces; empty when it holds none.
QString normalizedText(const QString& text);

} // namespace vesmar
