#pragma once

#include "base/ErrorLog.h"

#include <QString>

#include <cstdint>

namespace vesmar {

// Failures of the extract writer, the language models and the extracts store. The cases
// with a payload come first, as the logged codes count them.
struct ExtractsError {
    enum class Kind {
        unreadableReply,    // text: what did not read
        segmentTooLong,     // segment: its number, from 1
        notWritable,        // text: "json: " or "md: " and the failure's log text
        notReadable,        // text: the same
        emptyReply,
        noTranscript,
        answerCutOff,       // the model stopped at its output limit
        instructionTooLong, // the system prompt leaves no room for a segment
    };
    Kind kind = Kind::emptyReply;
    QString text;
    std::int64_t segment = 0;

    static ExtractsError unreadableReply(QString text) { return {Kind::unreadableReply, std::move(text), 0}; }
    static ExtractsError segmentTooLong(std::int64_t number) { return {Kind::segmentTooLong, {}, number}; }
    static ExtractsError notWritable(QString text) { return {Kind::notWritable, std::move(text), 0}; }
    static ExtractsError notReadable(QString text) { return {Kind::notReadable, std::move(text), 0}; }
    static ExtractsError emptyReply() { return {Kind::emptyReply, {}, 0}; }
    static ExtractsError noTranscript() { return {Kind::noTranscript, {}, 0}; }
    static ExtractsError answerCutOff() { return {Kind::answerCutOff, {}, 0}; }
    static ExtractsError instructionTooLong() { return {Kind::instructionTooLong, {}, 0}; }

    // The English text of the log lines, "segment 7 too long" and the like.
    QString description() const;

    friend bool operator==(const ExtractsError&, const ExtractsError&) = default;
};

inline ErrorIdentity errorIdentity(const ExtractsError& e)
{
    return coreErrorIdentity("Extracts.ExtractsError", static_cast<int>(e.kind));
}

inline QString ExtractsError::description() const
{
    switch (kind) {
    case Kind::unreadableReply:
        return QStringLiteral("unreadable reply: ") + text;
    case Kind::segmentTooLong:
        return QStringLiteral("segment ") + QString::number(segment) + QStringLiteral(" too long");
    case Kind::notWritable:
        return QStringLiteral("not writable: ") + text;
    case Kind::notReadable:
        return QStringLiteral("not readable: ") + text;
    case Kind::emptyReply:
        return QStringLiteral("empty reply");
    case Kind::noTranscript:
        return QStringLiteral("no transcript");
    case Kind::answerCutOff:
        return QStringLiteral("answer cut off");
    case Kind::instructionTooLong:
        return QStringLiteral("instruction too long for the context");
    }
    return {};
}

} // namespace vesmar
