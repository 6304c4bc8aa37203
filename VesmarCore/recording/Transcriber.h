#pragma once

#include "audio/AudioSource.h"
#include "base/Files.h"
#include "recording/AsyncChannel.h"
#include "meetings/MeetingRecord.h"
#include "network/NetworkGate.h"
#include "meetings/TranscriptTypes.h"

#include <QFuture>
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

namespace vesmar {

enum class TranscriberError { modelMissing, networkRefused, notPrepared, notStarted, stopped };
inline ErrorIdentity errorIdentity(TranscriberError e)
{
    return coreErrorIdentity("TranscriberError", static_cast<int>(e));
}
QString caseName(TranscriberError e);

// A failure of the speech engine itself, with its own description.
struct SpeechEngineError {
    enum class Kind { failed, networkDisabled, cancelled };
    Kind kind = Kind::failed;
    QString text;
    friend bool operator==(const SpeechEngineError&, const SpeechEngineError&) = default;
};
inline ErrorIdentity errorIdentity(const SpeechEngineError& e)
{
    return coreErrorIdentity("SpeechEngineError", static_cast<int>(e.kind));
}

// What a live transcriber's operations fail with; engine and conversion errors pass unchanged.
using TranscriberFailure = std::variant<SpeechEngineError, AudioConversionError, PosixError, NetworkRefusal, TranscriberError>;
inline ErrorIdentity errorIdentity(const TranscriberFailure& f)
{
    return std::visit([](const auto& e) { return errorIdentity(e); }, f);
}
// The default text form: the case name, and a message in parentheses and quotes.
QString describe(const TranscriberFailure& f);

using TranscriptEventStream = AsyncChannel<TranscriptEvent>;
using ChunkStream = AsyncChannel<std::vector<float>>;

// A live transcriber: one job at a time; start, feed each chunk in order, finish, and read
// the event stream until it ends. Progress callbacks may arrive on any thread.
class Transcriber {
public:
    using Progress = std::function<void(double)>;
    template <class T>
    using Result = std::expected<T, TranscriberFailure>;

    virtual ~Transcriber() = default;
    virtual MeetingRecord::Model modelInfo() const = 0;
    virtual bool modelPresent() const = 0;
    virtual qint64 downloadBytes() const = 0;
    virtual QFuture<Result<void>> download(bool again, Progress progress) = 0;
    virtual QFuture<Result<void>> moveToTrash(files::Trash trash) = 0;
    virtual QFuture<Result<void>> prepare(Progress progress) = 0;
    virtual QFuture<Result<std::shared_ptr<TranscriptEventStream>>> start(TranscriptLanguage language) = 0;
    virtual QFuture<Result<void>> feed(std::vector<float> samples) = 0;
    virtual QFuture<Result<void>> finish() = 0;
};

} // namespace vesmar
