#pragma once

#include "audio/AudioSpan.h"
#include "audio/CallSides.h"
#include "meetings/MeetingJSON.h"
#include "meetings/MeetingRecord.h"
#include "meetings/TranscriptTypes.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>

#include <expected>
#include <optional>

namespace vesmar {

// The final transcript of a meeting, stored in its JSON under "final".
struct FinalTranscript {
    MeetingRecord::Model model;
    QList<Segment> segments;            // in time order
    std::optional<QList<AudioSpan>> skipped; // stretches without signal that were not transcribed
    QDateTime createdAt;
    std::optional<QList<std::optional<CallSide>>> sides; // a recorded call's side per segment
    std::optional<bool> echoRemoved;

    friend bool operator==(const FinalTranscript&, const FinalTranscript&) = default;

    // The sides when there is exactly one per segment, else none: a count that does not
    // match is never repaired by position.
    QList<std::optional<CallSide>> segmentSides() const;

    // "model", "segments" and "createdAt" always; the optional keys only when present.
    QJsonObject toJson() const;
    // "model", "segments" and "createdAt" are required; other keys are ignored. A missing
    // or null optional key reads as absent.
    static std::expected<FinalTranscript, MeetingJSON::Failure> fromJson(const QJsonValue& value);
};

} // namespace vesmar
