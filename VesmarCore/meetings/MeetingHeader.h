#pragma once

#include "MeetingJSON.h"
#include "knowledgebase/KnowledgeBaseCopy.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <expected>
#include <optional>

namespace vesmar {

// The meeting list's partial, lenient reading of a meeting JSON: thirteen top-level keys,
// every other key ignored. The marks never make the reading fail, whatever other
// subsystems or older versions left in their keys.
struct MeetingHeader {
    // The rename intent a rename writes before it moves files.
    struct PendingStem {
        std::optional<QString> from;
        std::optional<QString> to;
        friend bool operator==(const PendingStem&, const PendingStem&) = default;
        static PendingStem fromJson(const QJsonValue& value);
    };

    // The recording length stored in the JSON; absent when the value is not a number.
    struct Seconds {
        std::optional<double> value;
        friend bool operator==(const Seconds&, const Seconds&) = default;
        static Seconds fromJson(const QJsonValue& value);
    };

    // Whether a transcript or an extract version was made by a model off this machine.
    struct PlaceMark {
        bool isOffMac = false;
        friend bool operator==(const PlaceMark&, const PlaceMark&) = default;
        static PlaceMark fromJson(const QJsonValue& value);
        // The same from the value's text, looking only at its "model" member.
        static PlaceMark fromText(QByteArrayView text);
    };

    // Whether any extract version was made off this machine.
    struct ExtractsMark {
        struct Extract {
            QList<PlaceMark> versions;
            friend bool operator==(const Extract&, const Extract&) = default;
            static Extract fromJson(const QJsonValue& value);
        };
        bool isOffMac = false;
        friend bool operator==(const ExtractsMark&, const ExtractsMark&) = default;
        static ExtractsMark fromJson(const QJsonValue& value);
    };

    struct KnowledgeBaseMark {
        std::optional<KnowledgeBaseCopy> copy;
        friend bool operator==(const KnowledgeBaseMark&, const KnowledgeBaseMark&) = default;
        static KnowledgeBaseMark fromJson(const QJsonValue& value);
    };

    QDateTime startedAt;
    QString language;
    QString audioFile; // may be empty
    std::optional<QString> stopReason;
    // As far as MeetingTitle::clean can keep anything of it: its cleaning is the whole's.
    std::optional<QString> title;
    std::optional<QString> titleSource;
    std::optional<PendingStem> pendingStem;
    std::optional<Seconds> audioDuration;
    std::optional<QString> audioRemovedAt; // kept as text; the scan reads the date
    std::optional<PlaceMark> live;
    std::optional<PlaceMark> final;
    std::optional<ExtractsMark> extracts;
    std::optional<KnowledgeBaseMark> knowledgeBase;

    friend bool operator==(const MeetingHeader&, const MeetingHeader&) = default;

    // Decodes the header from a meeting JSON's bytes. Fails for bytes that are not a JSON
    // object, a required key missing or null, a text key of another type, or a start that
    // is not a date-time to the second with "Z" or a numeric offset.
    static std::expected<MeetingHeader, MeetingJSON::Failure> decode(QByteArrayView bytes);

    // A date-time to the second with "Z" or "+HH:MM"/"-HH:MM", in UTC; nothing otherwise.
    static std::optional<QDateTime> parseDate(QStringView text);
};

namespace MeetingScan {

// The header of a meeting JSON, or nothing after logging why.
std::optional<MeetingHeader> readHeader(const QString& path);

} // namespace MeetingScan

} // namespace vesmar
