#pragma once

#include "audio/CallSides.h"
#include "meetings/MeetingFiles.h"
#include "meetings/MeetingJSON.h"
#include "meetings/MeetingRecord.h"
#include "meetings/TranscriptTypes.h"
#include "speakers/SpeakerEngine.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <variant>
#include <vector>

namespace vesmar {

// A name as stored: its words (split at any white space) joined by single spaces; none
// when nothing is left. Letter case is kept.
std::optional<QString> cleanedSpeakerName(const QString& name);
std::optional<QString> cleanedSpeakerName(const std::optional<QString>& name);

// What one speaker analysis left for a meeting, under "speakers" of its JSON. Keys the
// reader does not know are kept (in `extra`) and written back by an update; they take no
// part in equality.
struct MeetingSpeakers {
    struct Voice {
        int id = 0;                           // from 1, unique within the analysis
        std::optional<QString> name;          // cleaned
        std::optional<QString> remembered;    // a remembered voice's id; only with a name
        std::optional<QStringList> suggestions; // remembered voices that sound alike, best first
        std::optional<CallSide> side;         // none outside a call analysis
        QJsonObject extra;

        friend bool operator==(const Voice& a, const Voice& b)
        {
            return a.id == b.id && a.name == b.name && a.remembered == b.remembered
                && a.suggestions == b.suggestions && a.side == b.side;
        }
    };
    struct Turn {
        double start = 0;
        double end = 0;
        int voice = 0;
        QJsonObject extra;

        friend bool operator==(const Turn& a, const Turn& b)
        {
            return a.start == b.start && a.end == b.end && a.voice == b.voice;
        }
    };
    // Who several voices can be: one cleaned name up to letter case, or a voice alone.
    struct Person {
        struct Named {
            QString name; // lower-cased cleaned name
            friend bool operator==(const Named&, const Named&) = default;
            friend bool operator<(const Named& a, const Named& b) { return a.name < b.name; }
        };
        struct Voice {
            int id = 0;
            friend bool operator==(const Voice&, const Voice&) = default;
            friend bool operator<(const Voice& a, const Voice& b) { return a.id < b.id; }
        };
        std::variant<Named, Voice> value;
        friend bool operator==(const Person&, const Person&) = default;
        friend bool operator<(const Person& a, const Person& b) { return a.value < b.value; }
    };

    // Errors of the file operations, without fields.
    struct NoFinalTranscript {
        friend bool operator==(const NoFinalTranscript&, const NoFinalTranscript&) = default;
    };
    struct NotReadable {
        friend bool operator==(const NotReadable&, const NotReadable&) = default;
    };
    struct NoSuchVoice {
        friend bool operator==(const NoSuchVoice&, const NoSuchVoice&) = default;
    };
    using Error = std::variant<MeetingJSON::Failure, NoFinalTranscript, NotReadable, NoSuchVoice>;

    // What a meeting JSON holds under "speakers".
    struct Stored;

    MeetingRecord::Model model;
    QDateTime createdAt; // identifies the analysis
    std::optional<std::int64_t> people;
    QList<Voice> voices;
    QList<Turn> turns; // sorted by start as built
    QJsonObject extra;

    friend bool operator==(const MeetingSpeakers& a, const MeetingSpeakers& b)
    {
        return a.model == b.model && a.createdAt == b.createdAt && a.people == b.people && a.voices == b.voices
            && a.turns == b.turns;
    }

    QJsonObject toJson() const;
    static std::expected<MeetingSpeakers, MeetingJSON::Failure> fromJson(const QJsonValue& value);

    // Sets "speakers" of the meeting JSON to this record; the JSON must hold a final
    // transcript object. Every other key stays; nothing is written on failure.
    std::expected<void, Error> write(const MeetingFiles& files) const;

    using Change = std::function<std::expected<void, Error>(MeetingSpeakers&)>;
    // Reads the stored record, changes it and writes it back; the changed record.
    static std::expected<MeetingSpeakers, Error> update(const MeetingFiles& files, const Change& change);
    // Names a voice of the analysis made at `analysis` (any when none); no name drops the link.
    static Change rename(std::optional<QDateTime> analysis, int voice, std::optional<QString> name,
                         std::optional<QString> remembered);
    static std::expected<MeetingSpeakers, Error> renameStored(const MeetingFiles& files,
                                                              std::optional<QDateTime> analysis, int voice,
                                                              std::optional<QString> name,
                                                              std::optional<QString> remembered);

    // The record of one recording's analysis: voices numbered by first sorted turn.
    static MeetingSpeakers make(MeetingRecord::Model model, QDateTime createdAt, std::optional<std::int64_t> people,
                                const std::vector<Diarization::Turn>& turns);
    // A call analysed as two tracks: the call's voices on side them, one voice on side me
    // for the microphone (only when it has a valid turn).
    static MeetingSpeakers makeCall(MeetingRecord::Model model, QDateTime createdAt,
                                    std::optional<std::int64_t> people, const std::vector<Diarization::Turn>& call,
                                    const std::vector<Diarization::Turn>& mic);

    const Voice* voice(int id) const;
    std::optional<QString> voiceName(int id) const;
    Person person(int id) const;
    bool isUnnamedMe(int id) const;
    const Voice* myVoice() const;
    // The voice's longest turns up to `seconds` in total (always the longest one).
    QList<Turn> printTurns(int voice, double seconds) const;

    // Turns to segments.
    std::vector<std::optional<int>> assignSegments(const QList<Segment>& segments,
                                                   std::span<const std::optional<CallSide>> sides) const;
    std::set<int> voiceIDs(CallSide side) const;
    std::vector<std::optional<int>> sideAssignment(CallSide side, const QList<Segment>& segments) const;
    std::vector<std::optional<int>> plainAssignment(const QList<Segment>& segments) const;
    // The voice to head each segment with: where the person changes.
    std::vector<std::optional<int>> speakerHeads(std::span<const std::optional<int>> voices) const;
    std::vector<std::optional<QString>> speakerNames(std::span<const std::optional<int>> voices,
                                                     const std::function<QString(int)>& label) const;
};

// What a meeting JSON holds under "speakers".
struct MeetingSpeakers::Stored {
    struct None {
        friend bool operator==(const None&, const None&) = default;
    };
    struct Unreadable {
        friend bool operator==(const Unreadable&, const Unreadable&) = default;
    };
    std::variant<MeetingSpeakers, None, Unreadable> value = None{};

    friend bool operator==(const Stored&, const Stored&) = default;

    const MeetingSpeakers* speakers() const { return std::get_if<MeetingSpeakers>(&value); }
    bool isUnreadable() const { return std::holds_alternative<Unreadable>(value); }

    // Missing or null: none. A value that does not decode: unreadable, logged.
    static Stored read(const QJsonObject& meetingJSON);
    // Reads the meeting's ".json" file; read, parse and shape errors as they come.
    static std::expected<Stored, MeetingJSON::Failure> load(const MeetingFiles& files);
};

ErrorIdentity errorIdentity(const MeetingSpeakers::Error& error);

// Assigning transcript segments to the voices of turns; pure functions.
namespace SpeakerTurns {

using Turn = MeetingSpeakers::Turn;
using PersonOf = std::function<MeetingSpeakers::Person(int voice)>;

// Valid turns, each voice's overlapping or touching turns joined; sorted by start.
QList<Turn> mergeTurns(const QList<Turn>& turns);
// Turns that do not overlap, each of one voice; overlaps split at their middle.
QList<Turn> flattenTurns(const QList<Turn>& turns);
// The voice holding more than 60 % of a segment's speech, by person.
std::optional<int> segmentVoice(const Segment& segment, const QList<Turn>& flat, const PersonOf& person,
                                double longest);
std::vector<std::optional<int>> assignByTurns(const QList<Segment>& segments, const QList<Turn>& turns,
                                              const PersonOf& person);

} // namespace SpeakerTurns

} // namespace vesmar
