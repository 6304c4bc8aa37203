/*
 * Turns the speaker labels of a meeting's segments into where a label appears and which text it
 * carries. Each label is reduced to a key, and a label whose key equals the last one seen is
 * blanked, so a speaker is marked only where the key changes. The texts come from a separate pass,
 * and both passes give one entry per input label, so their results line up with the segments by
 * index. Nothing is stored between calls.
 */
#include "SpeakerLabels.h"

#include "base/Text.h"

namespace vesmar::CallSides {

// speakers may be null, and then a voice is known by its number only. Equal keys mean the same
// speaker: a Person label "Ana" and an own name "ANA" both give "ana" and count as one.
std::optional<LabelKey> labelKey(const SpeakerLabel& label, const MeetingSpeakers* speakers,
                                 const std::optional<QString>& me)
{
    auto meKey = [&]() -> std::optional<LabelKey> {
        if (!me)
            return std::nullopt;
        return LabelKey{text::fullLowercase(*me)};
    };
    if (const auto* person = std::get_if<SpeakerLabel::Person>(&label.value))
        return LabelKey{text::fullLowercase(person->name)};
    if (std::holds_alternative<SpeakerLabel::Them>(label.value))
        return LabelKey{LabelKey::Them{}};
    if (std::holds_alternative<SpeakerLabel::Me>(label.value))
        return meKey();
    const int v = std::get<SpeakerLabel::Voice>(label.value).number;
    if (!speakers)
        return LabelKey{v};
    // Asked before person(), so a voice on the user's side without a name gets the same key as a
    // Me label and the two do not split a run.
    if (speakers->isUnnamedMe(v))
        return meKey();
    const MeetingSpeakers::Person person = speakers->person(v);
    // No lower-casing here: equality with a Person label's key rests on person() giving the name
    // in lower case.
    if (const auto* named = std::get_if<MeetingSpeakers::Person::Named>(&person.value))
        return LabelKey{named->name};
    return LabelKey{v};
}

std::vector<std::optional<SpeakerLabel>> segmentLabels(std::span<const std::optional<SpeakerLabel>> labels,
                                                       const MeetingSpeakers* speakers,
                                                       const std::optional<QString>& me)
{
    std::vector<std::optional<SpeakerLabel>> kept;
    kept.reserve(labels.size());
    // No key of its own is a key too (the user's side without an own name); nothing is
    // remembered only before the first label.
    std::optional<std::optional<LabelKey>> last;
    for (const auto& label : labels) {
        // A gap gives a blank but leaves last alone: labels Ana, none, Ana, Ben come out as Ana,
        // none, none, Ben.
        if (!label) {
            kept.push_back(std::nullopt);
            continue;
        }
        const std::optional<LabelKey> key = labelKey(*label, speakers, me);
        kept.push_back(last && *last == key ? std::nullopt : label);
        last = key;
    }
    return kept;
}

namespace {

std::vector<std::optional<QString>> names(std::span<const std::optional<SpeakerLabel>> labels,
                                          const MeetingSpeakers* speakers, const VoiceNamer& unnamedVoice,
                                          const std::optional<QString>& me, const SideNamer& sideText)
{
    std::vector<std::optional<QString>> result;
    result.reserve(labels.size());
    auto mine = [&] { return me ? *me : sideText(CallSide::me); };
    for (const auto& label : labels) {
        if (!label) {
            result.push_back(std::nullopt);
        } else if (std::holds_alternative<SpeakerLabel::Them>(label->value)) {
            result.push_back(sideText(CallSide::them));
        } else if (std::holds_alternative<SpeakerLabel::Me>(label->value)) {
            result.push_back(mine());
        } else if (const auto* person = std::get_if<SpeakerLabel::Person>(&label->value)) {
            result.push_back(person->name);
        } else {
            const int v = std::get<SpeakerLabel::Voice>(label->value).number;
            const MeetingSpeakers::Voice* voice = speakers ? speakers->voice(v) : nullptr;
            // A name given to a voice wins over its side, and an unnamed voice on the user's side
            // reads as the user. With null speakers or an unknown number, voice is null and the
            // unnamed-voice namer gets the number.
            if (auto name = voice ? cleanedSpeakerName(voice->name) : std::nullopt)
                result.push_back(std::move(name));
            else if (voice && voice->side == CallSide::me)
                result.push_back(mine());
            else
                result.push_back(unnamedVoice(v));
        }
    }
    return result;
}

} // namespace

std::vector<std::optional<QString>> labelNames(std::span<const std::optional<SpeakerLabel>> labels,
                                               const MeetingSpeakers* speakers, const VoiceNamer& unnamedVoice,
                                               const std::optional<QString>& me, const SideNamer& sideText)
{
    return names(labels, speakers, unnamedVoice, me, sideText);
}

std::vector<std::optional<QString>> labelNamesWithoutMe(std::span<const std::optional<SpeakerLabel>> labels,
                                                        const MeetingSpeakers* speakers,
                                                        const VoiceNamer& unnamedVoice, const SideNamer& sideText)
{
    return names(labels, speakers, unnamedVoice, std::nullopt, sideText);
}

} // namespace vesmar::CallSides
