#pragma once

namespace vesmar {

// Speaker analysis of a meeting.
struct SpeakersModel {
    enum class Failure { modelMissing, modelBroken, networkRefused, noRecording, unreadableAudio, notWritable, engine, download };
};

} // namespace vesmar
