#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace vesmar {

// A meeting's knowledge-base record, the value of its JSON's "knowledgeBase" key. Reading
// is lenient: a field that does not read is absent, so the key never costs a meeting.
struct KnowledgeBaseCopy {
    // An upload attached to the store and not yet indexed.
    struct Pending {
        QString fileID;
        QString hash;
        QString attributesHash;
        std::optional<std::int64_t> duration;
        friend bool operator==(const Pending&, const Pending&) = default;
        static std::optional<Pending> fromJson(const QJsonValue& value);
    };
    // The last document version the server did not index.
    struct Failed {
        QString hash;
        std::optional<QString> reason;
        friend bool operator==(const Failed&, const Failed&) = default;
        static std::optional<Failed> fromJson(const QJsonValue& value);
    };
    // Copies left on a base that is no longer the meeting's.
    struct LeftOn {
        QString address;
        std::optional<QString> label;
        QDateTime since;
        std::optional<QString> storeID;
        QStringList fileIDs;
        friend bool operator==(const LeftOn&, const LeftOn&) = default;
        static std::optional<LeftOn> fromJson(const QJsonValue& value);
    };

    bool wanted = false;
    std::optional<QString> address;
    std::optional<QString> storeID;
    std::optional<QString> fileID;
    std::optional<QString> hash;
    std::optional<QString> attributesHash;
    std::optional<QDateTime> uploadedAt;
    std::optional<std::int64_t> duration;
    std::optional<Pending> pending;
    std::optional<Failed> failed;
    std::optional<LeftOn> leftOn;

    friend bool operator==(const KnowledgeBaseCopy&, const KnowledgeBaseCopy&) = default;

    // Fails only when the value is not an object; every field problem reads as absent.
    static std::optional<KnowledgeBaseCopy> fromJson(const QJsonValue& value);
};

} // namespace vesmar
