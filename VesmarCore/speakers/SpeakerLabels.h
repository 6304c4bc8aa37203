#pragma once

#include "audio/CallSides.h"
#include "speakers/MeetingSpeakers.h"

#include <QString>

#include <functional>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace vesmar::CallSides {

// Who a label stands for, to tell where the speaker changes: a lower-cased name, a voice
// number, or the far side.
struct LabelKey {
    struct Them {
        friend bool operator==(const Them&, const Them&) = default;
    };
    std::variant<QString, int, Them> value;
    friend bool operator==(const LabelKey&, const LabelKey&) = default;
};

// The key of a label; none for "me" without an own name. An unnamed voice on the user's
// side counts as the user.
std::optional<LabelKey> labelKey(const SpeakerLabel& label, const MeetingSpeakers* speakers,
                                 const std::optional<QString>& me);

// The labels kept only where the key changes from the last labelled segment.
std::vector<std::optional<SpeakerLabel>> segmentLabels(std::span<const std::optional<SpeakerLabel>> labels,
                                                       const MeetingSpeakers* speakers,
                                                       const std::optional<QString>& me);

using VoiceNamer = std::function<QString(int voice)>;
using SideNamer = std::function<QString(CallSide side)>;

// The text shown for each label: a voice's cleaned name, the user's own name on the user's
// side, the side namer's text, or the unnamed-voice namer's text.
std::vector<std::optional<QString>> labelNames(std::span<const std::optional<SpeakerLabel>> labels,
                                               const MeetingSpeakers* speakers, const VoiceNamer& unnamedVoice,
                                               const std::optional<QString>& me, const SideNamer& sideText);
// The same without an own name: the user's side always takes the side namer's text.
std::vector<std::optional<QString>> labelNamesWithoutMe(std::span<const std::optional<SpeakerLabel>> labels,
                                                        const MeetingSpeakers* speakers,
                                                        const VoiceNamer& unnamedVoice, const SideNamer& sideText);

} // namespace vesmar::CallSides
