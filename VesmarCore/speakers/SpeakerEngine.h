#pragma once

#include "audio/AudioSpan.h"
#include "base/ErrorLog.h"
#include "base/Tasks.h"
#include "network/ModelTrash.h"
#include "network/NetworkTransport.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <map>
#include <span>
#include <variant>
#include <vector>

namespace vesmar {

// A voice print is a std::vector<float> of whatever length the engine makes. Only its
// direction matters: prints are compared by their cosine, never by distance.
namespace VoicePrint {

// Two prints whose cosine is at least this are the same voice.
inline constexpr float matchThreshold = 0.75f;

// The cosine of two prints in 32-bit floats; -1 also for prints that cannot be compared
// (empty, of different lengths, or all zeros).
float cosine(std::span<const float> a, std::span<const float> b);

// Sum of the unit-length prints scaled by their weights, pairwise up to the shorter list.
// Prints of another length than the first, and all-zero prints, are skipped. Not
// normalised again: only its direction carries meaning.
std::vector<float> weightedSum(std::span<const std::vector<float>> prints, std::span<const double> weights);

} // namespace VoicePrint

// What one speaker analysis found.
struct Diarization {
    struct Turn {
        double start = 0; // seconds from the start of the analysed samples
        double end = 0;
        QString speaker;  // the engine's label of the voice
        friend bool operator==(const Turn&, const Turn&) = default;
    };
    std::vector<Turn> turns;                       // the engine's order: neither sorted nor merged
    std::map<QString, std::vector<float>> prints;  // may lack labels that have turns

    // The turns with start before end, sorted by start then end (stable).
    static std::vector<Turn> sortedTurns(const std::vector<Turn>& turns);
    // The labels in the order of their first sorted turn: label k is voice k + 1.
    static QStringList speakerLabels(const std::vector<Turn>& turns);

    friend bool operator==(const Diarization&, const Diarization&) = default;
};

// The speaker engine's own failures.
struct SpeakerModelError {
    // The model files are there but do not load; the loader's description.
    struct ModelBroken {
        QString text;
        friend bool operator==(const ModelBroken&, const ModelBroken&) = default;
    };
    // The analysis itself failed; the underlying description or the engine's own text.
    struct EngineFailed {
        QString text;
        friend bool operator==(const EngineFailed&, const EngineFailed&) = default;
    };
    // The model files are not complete on this machine.
    struct ModelMissing {
        friend bool operator==(const ModelMissing&, const ModelMissing&) = default;
    };
    // The network gate refused the download.
    struct NetworkRefused {
        friend bool operator==(const NetworkRefused&, const NetworkRefused&) = default;
    };
    std::variant<ModelBroken, EngineFailed, ModelMissing, NetworkRefused> value;

    static SpeakerModelError modelBroken(QString text) { return {ModelBroken{std::move(text)}}; }
    static SpeakerModelError engineFailed(QString text) { return {EngineFailed{std::move(text)}}; }
    static SpeakerModelError modelMissing() { return {ModelMissing{}}; }
    static SpeakerModelError networkRefused() { return {NetworkRefused{}}; }

    template <class Case>
    bool is() const { return std::holds_alternative<Case>(value); }

    friend bool operator==(const SpeakerModelError&, const SpeakerModelError&) = default;
};
inline ErrorIdentity errorIdentity(const SpeakerModelError& e)
{
    return coreErrorIdentity("Speakers.SpeakerModelError", variantErrorCode(e.value));
}
// The case name, and its text in parentheses.
QString describe(const SpeakerModelError& e);

// What an analysis or a voice print fails with: the engine's error, or a cancellation.
using SpeakerEngineFailure = std::variant<SpeakerModelError, CancellationError>;
inline ErrorIdentity errorIdentity(const SpeakerEngineFailure& f)
{
    return std::visit([](const auto& e) { return errorIdentity(e); }, f);
}

// What the model store's operations fail with. A refused download is the engine's
// networkRefused; other download errors come as they are (transfer, status, disk, the
// marker's write); a removal passes on the model Trash's refusal or the trash's error.
using SpeakerModelStoreFailure =
    std::variant<SpeakerModelError, CancellationError, URLError, ModelDownloadError, PosixError, ModelTrashError>;
inline ErrorIdentity errorIdentity(const SpeakerModelStoreFailure& f)
{
    return std::visit([](const auto& e) { return errorIdentity(e); }, f);
}

// Who spoke when. A serialised object: one operation at a time, never on the main thread.
// A cancelled operation ends with CancellationError, never with a SpeakerModelError.
class Diarizer {
public:
    // A fraction from 0 to 1 of the current analysis; called from the engine's thread.
    using Progress = std::function<void(double)>;

    virtual ~Diarizer() = default;

    // The turns and prints of 16 kHz mono samples; people is the number of speakers the
    // user expects, or none.
    virtual QFuture<std::expected<Diarization, SpeakerEngineFailure>>
    diarize(std::vector<float> samples, std::optional<int> people, Progress progress, CancellationToken cancel) = 0;

    // ONE print of one voice from all its spans (seconds) of the samples.
    virtual QFuture<std::expected<std::vector<float>, SpeakerEngineFailure>>
    voicePrints(std::vector<float> samples, QList<AudioSpan> spans, CancellationToken cancel) = 0;
};

// The engine's model files.
class SpeakerModelStore {
public:
    // A fraction from 0 to 1; called from any thread.
    using Progress = std::function<void(double)>;

    virtual ~SpeakerModelStore() = default;

    // The model files are complete on this machine. Reads only the file system, from any
    // thread, without waiting for a running analysis.
    virtual bool modelPresent() const = 0;

    // Fetches the model files through the network gate.
    virtual QFuture<std::expected<void, SpeakerModelStoreFailure>> download(Progress progress,
                                                                            CancellationToken cancel) = 0;

    // Moves the model folder to the Trash through trash; never deletes anything itself.
    virtual QFuture<std::expected<void, SpeakerModelStoreFailure>> remove(files::Trash trash) = 0;
};

// One engine implements both; the speakers model holds it as one value.
class SpeakerEngine : public Diarizer, public SpeakerModelStore {
public:
    // Both bases name the same callback type.
    using Progress = Diarizer::Progress;

    ~SpeakerEngine() override = default;
};

} // namespace vesmar
