#pragma once

#include "audio/AudioFileDecoding.h"
#include "audio/CallSides.h"
#include "base/Clock.h"
#include "base/Tasks.h"
#include "meetings/MeetingFiles.h"
#include "meetings/MeetingRecord.h"
#include "network/ModelTrash.h"
#include "speakers/MeetingSpeakers.h"
#include "speakers/RememberedVoices.h"
#include "speakers/SpeakerEngine.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace vesmar {

// The speakers of meetings: the analysis of a meeting through the speaker engine, naming
// and remembering its voices, and the speaker model's download and removal. One instance,
// on the main thread; the engine's work and the audio reading run elsewhere.
class SpeakersModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool modelPresent READ modelPresent NOTIFY modelPresentChanged)
    Q_PROPERTY(bool analyzing READ analyzing NOTIFY runningChanged)
    Q_PROPERTY(double fraction READ fraction NOTIFY runningChanged)
    Q_PROPERTY(bool downloading READ downloading NOTIFY downloadChanged)
    Q_PROPERTY(double downloadFraction READ downloadFraction NOTIFY downloadChanged)
    Q_PROPERTY(int voicePrintsRunning READ voicePrintsRunning NOTIFY voicePrintsRunningChanged)
    Q_PROPERTY(bool removing READ removing NOTIFY removingChanged)
    Q_PROPERTY(int version READ version NOTIFY versionChanged)
    Q_PROPERTY(int failuresChange READ failuresChange NOTIFY failuresChanged)

public:
    // Why an analysis, a voice print or the model download failed.
    enum class Failure { modelMissing, modelBroken, networkRefused, noRecording, unreadableAudio, notWritable, engine, download };
    Q_ENUM(Failure)

    // The meeting being analysed and how far the analysis is.
    struct Running {
        MeetingFiles files;
        double fraction = 0;
        friend bool operator==(const Running& a, const Running& b)
        {
            return a.files.sameMeeting(b.files) && a.fraction == b.fraction;
        }
    };

    // The model download: running with a fraction, failed, or idle.
    struct Download {
        struct Running {
            double fraction = 0;
            friend bool operator==(const Running&, const Running&) = default;
        };
        struct Failed {
            Failure failure = Failure::download;
            friend bool operator==(const Failed&, const Failed&) = default;
        };
        struct Idle {
            friend bool operator==(const Idle&, const Idle&) = default;
        };
        std::variant<Running, Failed, Idle> value = Idle{};
        friend bool operator==(const Download&, const Download&) = default;
    };

    // The audio reader failed; its error's log text.
    struct ReadFailure {
        QString error;
        friend bool operator==(const ReadFailure&, const ReadFailure&) = default;
    };
    // A call track that is needed is missing.
    struct NoTrack {
        friend bool operator==(const NoTrack&, const NoTrack&) = default;
    };
    // What the work of an analysis or a voice print can fail with.
    using Error = std::variant<SpeakerModelError, CancellationError, ReadFailure, NoTrack, MeetingSpeakers::Error>;
    static Failure failureOf(const Error& error);

    // Naming failed: the voice was not remembered (why), or the name was not written.
    struct NamingFailure {
        struct Remember {
            Failure failure = Failure::engine;
            friend bool operator==(const Remember&, const Remember&) = default;
        };
        struct NotWritable {
            friend bool operator==(const NotWritable&, const NotWritable&) = default;
        };
        std::variant<Remember, NotWritable> value;
        friend bool operator==(const NamingFailure&, const NamingFailure&) = default;
        static NamingFailure remember(Failure f) { return {Remember{f}}; }
        static NamingFailure notWritable() { return {NotWritable{}}; }
    };

    // The audio an analysis diarizes: the recording, or the call's two tracks apart.
    struct Sources {
        struct Recording {
            std::vector<float> samples;
        };
        struct Call {
            std::vector<float> call;
            std::vector<float> mic;
        };
        std::variant<Recording, Call> value;
    };

    // The record of the model the analysis names; the engine's own by default.
    static MeetingRecord::Model defaultModelRecord();
    // The size of the model download the views show before it starts (the engine's file).
    static constexpr std::int64_t downloadSize = 26645418;

    // decoder reads compressed tracks; without one only WAV files read.
    SpeakersModel(SpeakerEngine& engine, RememberedVoices& remembered, const AudioFileDecoding* decoder,
                  const Clock& clock, MeetingRecord::Model modelRecord = defaultModelRecord(),
                  QObject* parent = nullptr);
    ~SpeakersModel() override;
    // Reads the recordings instead of the decoder (the screenshot tour's stand-in audio).
    void setAudioReader(CallSides::Reader read) { readAudio_ = std::move(read); }

    bool modelPresent() const { return modelPresent_; }
    const Download& download() const { return download_; }
    const std::optional<Running>& running() const { return running_; }
    bool analyzing() const { return running_.has_value(); }
    double fraction() const { return running_ ? running_->fraction : 0; }
    bool downloading() const { return std::holds_alternative<Download::Running>(download_.value); }
    double downloadFraction() const;
    int voicePrintsRunning() const { return voicePrintsRunning_; }
    bool removing() const { return removing_; }
    int version() const { return version_; }
    // Moves with every change of the failures.
    int failuresChange() const { return failuresChange_; }
    RememberedVoices& remembered() const { return remembered_; }

    // Analysis.
    void analyze(const MeetingFiles& files, std::optional<int> people);
    void cancel();
    void cancelAnalysis(const MeetingFiles& files);
    bool isAnalyzing(const MeetingFiles& files) const;
    std::optional<Failure> analysisFailure(const MeetingFiles& files) const;
    void forgetFailure(const MeetingFiles& files);
    void forgetMeeting(const MeetingFiles& files) { forgetFailure(files); }
    bool hasCallTrack(const MeetingFiles& files) const;
    void checkModel();

    // Naming and remembering.
    QFuture<std::expected<void, NamingFailure>> nameVoice(int voice, const MeetingFiles& files, const QString& name,
                                                          bool remember, std::optional<QDateTime> analysis);
    std::expected<void, NamingFailure> acceptSuggestion(const RememberedVoice& voice, int voiceId,
                                                        const MeetingFiles& files, std::optional<QDateTime> analysis);
    std::optional<Failure> voicePrintProblem(const MeetingFiles& files, std::optional<CallSide> side) const;

    // The model download and removal.
    void downloadModel();
    void cancelDownload();
    std::optional<ModelRemovalBlock> modelRemovalBlock() const;
    QFuture<std::optional<ModelRemovalFailure>> moveModelToTrash(files::Trash trash);

    // The print of the voice that speaks longest in a diarization, if it has one.
    static std::optional<std::vector<float>> mainSpeakerPrint(const Diarization& diarization);

Q_SIGNALS:
    void modelPresentChanged();
    void downloadChanged();
    void runningChanged();
    void voicePrintsRunningChanged();
    void removingChanged();
    void versionChanged();
    void failuresChanged();

private:
    struct Analysis;
    struct Naming;

    void setModelPresent(bool present);
    void setDownload(Download download);
    void setRunning(std::optional<Running> running);
    void setRemoving(bool removing);
    void setVoicePrintsRunning(int count);
    void bumpVersion();
    void setFailure(const QString& key, std::optional<Failure> failure);
    static QString failureKey(const MeetingFiles& files);
    CallSides::Reader reader() const;

    void finishAnalysis(const std::shared_ptr<Analysis>& analysis, std::optional<Error> error);
    void addSuggestions(MeetingSpeakers& record, const std::map<int, std::vector<float>>& prints) const;
    void rememberVoice(const std::shared_ptr<Naming>& naming);
    void writeName(const std::shared_ptr<Naming>& naming);
    void endNaming(const std::shared_ptr<Naming>& naming, std::expected<void, NamingFailure> result);

    SpeakerEngine& engine_;
    RememberedVoices& remembered_;
    const AudioFileDecoding* decoder_;
    CallSides::Reader readAudio_;
    const Clock& clock_;
    MeetingRecord::Model modelRecord_;

    bool modelPresent_ = false;
    Download download_;
    std::optional<Running> running_;
    int voicePrintsRunning_ = 0;
    bool removing_ = false;
    QHash<QString, Failure> failures_;
    int failuresChange_ = 0;
    int version_ = 0;
    std::optional<CancellationToken> task_;
    std::optional<CancellationToken> downloadTask_;
    // The analysis and the download report through it from their threads.
    std::shared_ptr<PostLink<SpeakersModel>> link_ = std::make_shared<PostLink<SpeakersModel>>(this);
    int downloadGeneration_ = 0;
};

ErrorIdentity errorIdentity(const SpeakersModel::Error& error);
inline ErrorIdentity errorIdentity(const SpeakersModel::ReadFailure&)
{
    return coreErrorIdentity("SpeakersModel.ReadFailure", 1);
}
inline ErrorIdentity errorIdentity(const SpeakersModel::NoTrack&)
{
    return coreErrorIdentity("SpeakersModel.NoTrack", 1);
}

} // namespace vesmar
