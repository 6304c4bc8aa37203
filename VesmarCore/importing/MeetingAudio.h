#pragma once

#include <QString>

namespace vesmar {

// A meeting's audio: why compressing or removing a recording did not happen. The carried
// texts serve the logs.
struct MeetingAudio {
    struct Failure {
        enum class Kind {
            notCompressible,
            encodingFailed,
            verificationFailed,
            jsonNotWritten,
            trashFailed,
            busy,
            noRecord,
            renamePending,
            noAudio,
            alreadyCompressed,
            targetExists,
            meetingChanged,
        };
        Kind kind = Kind::busy;
        QString text; // the first five cases only
        friend bool operator==(const Failure&, const Failure&) = default;
    };
};

} // namespace vesmar
