#include "pages/meeting/VoiceNames.h"

#include "texts/RecordingMessages.h"
#include "texts/Texts.h"

namespace vesmar {

namespace {

QString numberedVoice(int number)
{
    return localizedFormat(QStringLiteral("speakers.voice"), {plainNumber(number)});
}

QString myName(const std::optional<QString>& me)
{
    return me ? *me : localizedText("speakers.side.me");
}

} // namespace

QString voiceDisplayName(const MeetingSpeakers::Voice& voice, const MeetingSpeakers& speakers,
                         const std::optional<QString>& me)
{
    if (const MeetingSpeakers::Voice* stored = speakers.voice(voice.id))
        if (const auto name = cleanedSpeakerName(stored->name))
            return *name;
    return voice.side == CallSide::me ? myName(me) : numberedVoice(voice.id);
}

QString assignmentName(const TranscriptCorrections::Assignment& assignment, const MeetingSpeakers* speakers,
                       const std::optional<QString>& me)
{
    using Assignment = TranscriptCorrections::Assignment;
    if (const auto* voice = std::get_if<Assignment::Voice>(&assignment.value)) {
        // The analysis date is not compared: the number names the voice.
        const MeetingSpeakers::Voice* found = speakers ? speakers->voice(voice->number) : nullptr;
        return found ? voiceDisplayName(*found, *speakers, me) : numberedVoice(voice->number);
    }
    if (const auto* named = std::get_if<Assignment::Named>(&assignment.value))
        return named->name;
    if (const auto* side = std::get_if<Assignment::Side>(&assignment.value)) {
        if (side->side == CallSide::them)
            return callSideName(CallSide::them);
        if (const MeetingSpeakers::Voice* mine = speakers ? speakers->myVoice() : nullptr)
            return voiceDisplayName(*mine, *speakers, me);
        return myName(me);
    }
    return localizedText("person.none");
}

} // namespace vesmar
