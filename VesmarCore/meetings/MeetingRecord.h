#pragma once

#include "MeetingJSON.h"
#include "MeetingTitle.h"
#include "TranscriptTypes.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <cstdint>
#include <expected>
#include <optional>

namespace vesmar {

// The typed record of a meeting's JSON, written whole once by whoever creates the meeting.
// Reading ignores keys it does not model and writing writes only its own: later writers
// edit the file in place (MeetingJSON::edit) and keep the keys of others.
struct MeetingRecord {
    // Any JSON value, kept exactly as read.
    using RawJSON = QJsonValue;

    // A field that should hold a text, kept as read when it does not.
    struct KeptField {
        std::optional<RawJSON> value;
        friend bool operator==(const KeptField&, const KeptField&) = default;

        // Missing or null: empty. A value that is not a text is kept as it is, logged
        // under the label when one is given.
        static KeptField read(const QJsonObject& object, QStringView key, const char* label = nullptr);
    };

    // The model that produced something.
    struct Model {
        QString name;
        QString licence;
        QString attribution;
        KeptField placeField;   // "place": "server" or "cloud" for a model off this machine
        KeptField addressField; // "address": the server's address

        Model() = default;
        Model(QString name, QString licence, QString attribution, const std::optional<QString>& place = std::nullopt,
              const std::optional<QString>& address = std::nullopt);

        std::optional<QString> place() const;
        void setPlace(const std::optional<QString>& place);
        std::optional<QString> address() const;
        void setAddress(const std::optional<QString>& address);
        // Either kept field holds a value of any kind.
        bool isOffMac() const;

        QJsonObject toJson() const;
        static std::expected<Model, MeetingJSON::Failure> fromJson(const QJsonValue& value, const QString& key);

        friend bool operator==(const Model&, const Model&) = default;
    };

    struct Live {
        Model model;
        QList<Segment> segments;
        std::optional<QString> incomplete; // "failed" or "timeout"
        friend bool operator==(const Live&, const Live&) = default;
    };

    // The gains in dB applied when a call's tracks were mixed again.
    struct MixLevels {
        std::optional<double> mic;
        std::optional<double> call;
        // The whole value as read, when it did not read in full; written back in place of mic and call.
        std::optional<RawJSON> kept;
        friend bool operator==(const MixLevels&, const MixLevels&) = default;

        QJsonValue toJson() const;
        // Never fails.
        static MixLevels fromJson(const QJsonValue& value);
    };

    struct Imported {
        QString fileName;
        QDateTime importedAt;
        QString dateSource; // "fileName", "created", "modified", "importTime" or "user"
        friend bool operator==(const Imported&, const Imported&) = default;
    };

    static constexpr int currentSchemaVersion = MeetingJSON::currentSchemaVersion;

    std::int64_t schemaVersion = currentSchemaVersion;
    QDateTime startedAt;
    QString language;
    QString audioFile;
    std::optional<Live> live;
    // Records of other subsystems, nested as read until they have types of their own.
    std::optional<RawJSON> gaps;       // array
    std::optional<RawJSON> zeroSignal; // array
    std::optional<QString> stopReason; // "sleep", "interrupted", "failed"
    std::optional<RawJSON> final;      // object
    std::optional<QString> title;
    std::optional<QString> titleSource;
    std::optional<QString> audioRemovedAt;
    std::optional<Imported> imported;
    std::optional<RawJSON> corrections; // object
    std::optional<QString> callAudioFile;
    std::optional<QString> micAudioFile;
    std::optional<MixLevels> mixLevels;

    friend bool operator==(const MeetingRecord&, const MeetingRecord&) = default;

    // Sets title and titleSource from the title fields (both absent without them).
    void setTitle(const std::optional<MeetingTitle::Fields>& fields);

    QJsonObject toJson() const;
    // The pretty, key-sorted JSON text; fails for a number JSON cannot carry.
    std::expected<QByteArray, MeetingJSON::Failure> encoded() const;
    // Replaces the file atomically: it is the old file or the whole new one.
    std::expected<void, MeetingJSON::Failure> write(const QString& path) const;

    static std::expected<MeetingRecord, MeetingJSON::Failure> fromJson(const QJsonObject& object);
    static std::expected<MeetingRecord, MeetingJSON::Failure> read(const QString& path);
};

} // namespace vesmar
