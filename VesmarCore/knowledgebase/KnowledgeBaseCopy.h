#pragma once

#include "knowledgebase/KnowledgeBase.h"
#include "knowledgebase/KnowledgeBaseRemovals.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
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
        QJsonObject toJson() const;
    };
    // The last document version the server did not index.
    struct Failed {
        QString hash;
        std::optional<QString> reason;
        friend bool operator==(const Failed&, const Failed&) = default;
        static std::optional<Failed> fromJson(const QJsonValue& value);
        QJsonObject toJson() const;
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
        QJsonObject toJson() const;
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
    // "wanted" always; every other key only when present.
    QJsonObject toJson() const;

    // The record under "knowledgeBase" of a meeting JSON object; a value that is not an
    // object is logged and reads as none.
    static std::optional<KnowledgeBaseCopy> read(const QJsonObject& meeting);
    // Puts the record under "knowledgeBase", or removes the key for none.
    static void write(const std::optional<KnowledgeBaseCopy>& copy, QJsonObject& meeting);

    // The record's files are on this base: address and store equal as text.
    bool isOn(const KnowledgeBase& base) const;
    // The current copy's file, then the pending upload's, each when present.
    QStringList fileIDs() const;
    // One removal per file id, on the record's own address and store. A half the record
    // lacks is taken from the base only when the half it holds is the base's own; none
    // (logged) when the files cannot be placed, so their ids are kept.
    std::optional<QList<KnowledgeBaseRemovals::Entry>> removals(const QString& title, const QDateTime& since,
                                                                 const std::optional<KnowledgeBase>& base) const;
    // Turned off: nothing but leftOn, the given one or else the record's own.
    KnowledgeBaseCopy cleared(const std::optional<LeftOn>& left) const;
};

} // namespace vesmar
