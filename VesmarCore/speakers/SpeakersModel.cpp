/*
 * Finds the voices in a meeting's audio, names and remembers them, and fetches or removes the
 * engine's model. Audio is read on worker threads and the engine answers through futures, whose
 * results come back to the model's thread, where the state changes. A meeting with readable call
 * tracks is analysed as two streams, another as one, and the record is written before listeners
 * are told. Only one analysis and one download run at a time. The model's removal is refused
 * during a download, an analysis or a voice print, and no analysis starts during a removal.
 */
#include "SpeakersModel.h"

#include "audio/EchoCanceller.h"
#include "audio/MeetingAudio.h"
#include "base/Log.h"
#include "base/Tasks.h"
#include "finalpass/FinalAudio.h"

#include <QDir>
#include <QFileInfo>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <map>

namespace vesmar {
namespace {

// Hands the engine's result, or a cancellation when the future ended without one, to f
// on the model's thread.
template <class T, class E, class F>
void await(QFuture<std::expected<T, E>> future, QObject* context, F f)
{
    whenDone(future, context, [f = std::move(f)](QFuture<std::expected<T, E>> done) mutable {
        // A future can end with no result, on cancellation for one. result() needs one to be
        // there, so f gets a CancellationError instead and the caller's clean-up still runs.
        if (done.isValid() && done.resultCount() > 0)
            f(done.result());
        else
            f(std::expected<T, E>(std::unexpected(E{CancellationError{}})));
    });
}

SpeakersModel::Error engineError(const SpeakerEngineFailure& failure)
{
    if (const auto* cancelled = std::get_if<CancellationError>(&failure))
        return *cancelled;
    return std::get<SpeakerModelError>(failure);
}

template <class T>
QFuture<T> ready(T value)
{
    return readyFuture(std::move(value));
}

} // namespace

// State of one analysis, shared by the chain of callbacks, which keep it alive until
// finishAnalysis. task_ holds a copy of the token, so cancel() relies on copies of a token sharing
// their state.
struct SpeakersModel::Analysis {
    MeetingFiles files;
    QString mainTrack;
    QString key;
    // Tells that a call track exists, not that it could be read: the analysis may still fall back
    // to one recording.
    bool hasCall = false;
    // Expected number of speakers; with a call track the user is not counted in it, hence the
    // added one in analyze().
    std::optional<int> people;
    CancellationToken token;
    Diarization call; // the call track's diarization, while the microphone's runs
};

// State of one naming from nameVoice to endNaming, held by shared pointer because the promise
// cannot be copied and the callbacks outlive the call.
struct SpeakersModel::Naming {
    explicit Naming(MeetingFiles f) : files(std::move(f)) {}
    int voice = 0;
    MeetingFiles files;
    std::optional<QString> name;
    // Copy of the record read when the naming began; its createdAt tells writeName which analysis
    // the voice number belongs to.
    MeetingSpeakers record;
    std::optional<QString> link;
    std::optional<QString> rememberedNow; // a voice remembered for this naming
    QPromise<std::expected<void, NamingFailure>> promise;
};

ErrorIdentity errorIdentity(const SpeakersModel::Error& error)
{
    return std::visit([](const auto& e) { return errorIdentity(e); }, error);
}

MeetingRecord::Model SpeakersModel::defaultModelRecord()
{
    return MeetingRecord::Model(
        QStringLiteral("WeSpeaker ResNet34-LM (on-device speech detection and clustering)"),
        QStringLiteral("CC-BY-4.0"),
        QStringLiteral("Speaker embeddings by the WeSpeaker ResNet34-LM model trained on VoxCeleb, "
                       "licensed CC BY 4.0, run by the application's own speech detection and clustering."));
}

// modelPresent_ is a cached answer, read here once and renewed by checkModel() or a removal, so it
// can lag behind the engine.
SpeakersModel::SpeakersModel(SpeakerEngine& engine, RememberedVoices& remembered, const AudioFileDecoding* decoder,
                             const Clock& clock, MeetingRecord::Model modelRecord, QObject* parent)
    : QObject(parent), engine_(engine), remembered_(remembered), decoder_(decoder), clock_(clock),
      modelRecord_(std::move(modelRecord)), modelPresent_(engine.modelPresent())
{
}

SpeakersModel::~SpeakersModel()
{
    // Detached before anything else, since progress handlers hold their own copy of link_ and can
    // be called after the model is gone.
    link_->detach();
    if (task_)
        task_->cancel();
    if (downloadTask_)
        downloadTask_->cancel();
}

SpeakersModel::Failure SpeakersModel::failureOf(const Error& error)
{
    struct Visitor {
        Failure operator()(const SpeakerModelError& e) const
        {
            if (e.is<SpeakerModelError::ModelMissing>())
                return Failure::modelMissing;
            if (e.is<SpeakerModelError::ModelBroken>())
                return Failure::modelBroken;
            if (e.is<SpeakerModelError::NetworkRefused>())
                return Failure::networkRefused;
            return Failure::engine;
        }
        // A cancelled analysis stores no failure and does not get here; a voice print that ended
        // without a result does.
        Failure operator()(const CancellationError&) const { return Failure::engine; }
        Failure operator()(const ReadFailure&) const { return Failure::unreadableAudio; }
        Failure operator()(const NoTrack&) const { return Failure::noRecording; }
        Failure operator()(const MeetingSpeakers::Error& e) const
        {
            // Files that cannot be read or written, and a meeting without final transcript.
            if (std::holds_alternative<MeetingJSON::Failure>(e)
                || std::holds_alternative<MeetingSpeakers::NoFinalTranscript>(e))
                return Failure::notWritable;
            return Failure::engine;
        }
    };
    return std::visit(Visitor{}, error);
}

double SpeakersModel::downloadFraction() const
{
    const auto* running = std::get_if<Download::Running>(&download_.value);
    return running ? running->fraction : 0;
}

// Like the other setters here, returns without a signal when nothing changed, so a repeated check
// does not make listeners update for nothing.
void SpeakersModel::setModelPresent(bool present)
{
    if (modelPresent_ == present)
        return;
    modelPresent_ = present;
    Q_EMIT modelPresentChanged();
}

void SpeakersModel::setDownload(Download download)
{
    if (download_ == download)
        return;
    download_ = std::move(download);
    Q_EMIT downloadChanged();
}

void SpeakersModel::setRunning(std::optional<Running> running)
{
    if (running_ == running)
        return;
    running_ = std::move(running);
    Q_EMIT runningChanged();
}

void SpeakersModel::setRemoving(bool removing)
{
    if (removing_ == removing)
        return;
    removing_ = removing;
    Q_EMIT removingChanged();
}

void SpeakersModel::setVoicePrintsRunning(int count)
{
    if (voicePrintsRunning_ == count)
        return;
    voicePrintsRunning_ = count;
    Q_EMIT voicePrintsRunningChanged();
}

// Emits on each call, unlike the setters: it follows a successful write, after which what
// listeners have read from the file may be out of date.
void SpeakersModel::bumpVersion()
{
    ++version_;
    Q_EMIT versionChanged();
}

// One meeting must give one key however its path is written: /m/a/../b.json and /m/b.json are the
// same after cleaning. Symbolic links are not resolved.
QString SpeakersModel::failureKey(const MeetingFiles& files)
{
    return QDir::cleanPath(QFileInfo(files.json()).absoluteFilePath());
}

void SpeakersModel::setFailure(const QString& key, std::optional<Failure> failure)
{
    const auto found = failures_.constFind(key);
    // Nothing to do when the same failure is already stored, or when there is none to remove.
    if (failure ? (found != failures_.cend() && *found == *failure) : found == failures_.cend())
        return;
    if (failure)
        failures_.insert(key, *failure);
    else
        failures_.remove(key);
    ++failuresChange_;
    Q_EMIT failuresChanged();
}

CallSides::Reader SpeakersModel::reader() const
{
    if (readAudio_)
        return readAudio_;
    // The reader runs on worker threads and may outlast the model, so it takes a copy of the
    // pointer and not this; the decoder itself has to live as long as the work.
    const AudioFileDecoding* decoder = decoder_;
    return [decoder](const QString& path) -> std::expected<std::vector<float>, QString> {
        auto samples = FinalAudio::read(path, decoder);
        if (!samples)
            return std::unexpected(errorLogText(samples.error()));
        return std::move(*samples);
    };
}

// ---- Analysis

bool SpeakersModel::isAnalyzing(const MeetingFiles& files) const
{
    return running_ && running_->files.sameMeeting(files);
}

std::optional<SpeakersModel::Failure> SpeakersModel::analysisFailure(const MeetingFiles& files) const
{
    const auto found = failures_.constFind(failureKey(files));
    if (found == failures_.cend())
        return std::nullopt;
    return *found;
}

void SpeakersModel::forgetFailure(const MeetingFiles& files)
{
    setFailure(failureKey(files), std::nullopt);
}

bool SpeakersModel::hasCallTrack(const MeetingFiles& files) const
{
    return MeetingAudio::callTrack(files).has_value();
}

void SpeakersModel::checkModel()
{
    setModelPresent(engine_.modelPresent());
}

// Only asks for the end: running_ stays set until the current step answers and finishAnalysis
// runs, so analyze() keeps refusing new work until then.
void SpeakersModel::cancel()
{
    if (task_)
        task_->cancel();
}

void SpeakersModel::cancelAnalysis(const MeetingFiles& files)
{
    if (isAnalyzing(files))
        cancel();
}

// Does nothing while another analysis or a removal of the model is under way. The work goes from
// reading the audio to one or two diarizations, the stored record and finishAnalysis. Each path
// after setRunning must reach that last step, or running_ would block later analyses.
void SpeakersModel::analyze(const MeetingFiles& files, std::optional<int> people)
{
    if (running_ || removing_)
        return;
    const QString key = failureKey(files);
    setFailure(key, std::nullopt);
    const auto mainTrack = MeetingAudio::mainTrack(files);
    if (!mainTrack) {
        setFailure(key, Failure::noRecording);
        return;
    }
    auto analysis = std::make_shared<Analysis>(Analysis{files, *mainTrack, key, hasCallTrack(files), people, {}, {}});
    setRunning(Running{files, 0});
    task_ = analysis->token;

    const CallSides::Reader read = reader();
    QFuture<std::expected<Sources, Error>> sources =
        QtConcurrent::run([files, mainTrack = *mainTrack, read]() -> std::expected<Sources, Error> {
            // Two tracks are preferred; when they cannot be read as a pair, the main track is
            // analysed as one recording.
            if (auto tracks = CallSides::readTracks(CallRecordingFiles::of(files), read)) {
                qCInfo(coreLog, "The speaker analysis reads the call track and the microphone apart");
                // The far side's echo in the microphone could pass for the user's speech. This
                // step needs the call samples, so it comes before they are moved into the result.
                std::vector<float> mic = EchoCanceller::cleaned(tracks->mic, tracks->call);
                return Sources{Sources::Call{std::move(tracks->call), std::move(mic)}};
            }
            auto samples = read(mainTrack);
            if (!samples)
                return std::unexpected(Error{ReadFailure{samples.error()}});
            return Sources{Sources::Recording{std::move(*samples)}};
        });

    // Progress of one diarization over [from, to] of the whole analysis.
    auto progress = [link = link_, files](double from, double to) {
        // Maps a step's own 0 to 1 onto its share of the whole: with from 0.5 and to 1, x = 0.4
        // shows as 0.7.
        return [link, files, from, to](double x) {
            link->post([files, value = from + x * (to - from)](SpeakersModel& self) {
                // A late report must not bring back running_ after the analysis ended, or replace
                // another meeting's progress.
                if (self.running_ && self.running_->files.sameMeeting(files))
                    self.setRunning(Running{files, value});
            });
        };
    };

    await(sources, this, [this, analysis, progress](std::expected<Sources, Error> read) {
        if (!read)
            return finishAnalysis(analysis, read.error());
        // Checked again after each step, since a step can finish normally just after the cancel.
        if (analysis->token.isCancelled())
            return finishAnalysis(analysis, Error{CancellationError{}});

        if (auto* recording = std::get_if<Sources::Recording>(&read->value)) {
            // One recording also holds the user's voice, which people leaves out when the meeting
            // has a call track: 3 becomes 4 for the engine. The record is still made with 3.
            const std::optional<int> count =
                analysis->hasCall && analysis->people ? std::optional<int>(*analysis->people + 1) : analysis->people;
            await(engine_.diarize(std::move(recording->samples), count, progress(0, 1), analysis->token), this,
                  [this, analysis](std::expected<Diarization, SpeakerEngineFailure> found) {
                      if (!found)
                          return finishAnalysis(analysis, engineError(found.error()));
                      if (analysis->token.isCancelled())
                          return finishAnalysis(analysis, Error{CancellationError{}});
                      MeetingSpeakers record =
                          MeetingSpeakers::make(modelRecord_, clock_.now(), analysis->people, found->turns);
                      std::map<int, std::vector<float>> prints;
                      const QStringList labels = Diarization::speakerLabels(found->turns);
                      // Prints come under the engine's labels but are looked up by voice id. The
                      // first label stands for voice 1, the second for voice 2, which has to match
                      // the numbering in MeetingSpeakers::make.
                      for (qsizetype k = 0; k < labels.size(); ++k)
                          if (const auto print = found->prints.find(labels[k]); print != found->prints.end())
                              prints[int(k) + 1] = print->second;
                      addSuggestions(record, prints);
                      if (auto written = record.write(analysis->files); !written)
                          return finishAnalysis(analysis, Error{written.error()});
                      bumpVersion();
                      qCInfo(coreLog, "A meeting's voices were written: %ld", long(record.voices.size()));
                      finishAnalysis(analysis, std::nullopt);
                  });
            return;
        }

        auto& call = std::get<Sources::Call>(read->value);
        // The microphone's samples wait for the second run behind a shared pointer, so handing the
        // callback around does not copy them.
        auto mic = std::make_shared<std::vector<float>>(std::move(call.mic));
        await(engine_.diarize(std::move(call.call), analysis->people, progress(0, 0.5), analysis->token), this,
              [this, analysis, mic, progress](std::expected<Diarization, SpeakerEngineFailure> callFound) {
                  if (!callFound)
                      return finishAnalysis(analysis, engineError(callFound.error()));
                  if (analysis->token.isCancelled())
                      return finishAnalysis(analysis, Error{CancellationError{}});
                  analysis->call = std::move(*callFound);
                  // The microphone is diarized second and as one speaker, the user; the call's
                  // result is kept in analysis until both are there for makeCall.
                  await(engine_.diarize(std::move(*mic), 1, progress(0.5, 1), analysis->token), this,
                        [this, analysis](std::expected<Diarization, SpeakerEngineFailure> micFound) {
                            if (!micFound)
                                return finishAnalysis(analysis, engineError(micFound.error()));
                            if (analysis->token.isCancelled())
                                return finishAnalysis(analysis, Error{CancellationError{}});
                            const Diarization& call = analysis->call;
                            MeetingSpeakers record = MeetingSpeakers::makeCall(
                                modelRecord_, clock_.now(), analysis->people, call.turns, micFound->turns);
                            std::map<int, std::vector<float>> prints;
                            const QStringList labels = Diarization::speakerLabels(call.turns);
                            for (qsizetype k = 0; k < labels.size(); ++k)
                                if (const auto print = call.prints.find(labels[k]); print != call.prints.end())
                                    prints[int(k) + 1] = print->second;
                            // The user's voice is numbered by makeCall, so its print is filed
                            // under that id and not by label order. If the microphone run gave
                            // several labels, the one that spoke longest counts.
                            if (const auto* me = record.myVoice())
                                if (auto print = mainSpeakerPrint(*micFound))
                                    prints[me->id] = std::move(*print);
                            addSuggestions(record, prints);
                            if (auto written = record.write(analysis->files); !written)
                                return finishAnalysis(analysis, Error{written.error()});
                            bumpVersion();
                            qCInfo(coreLog, "A meeting's voices were written: %ld", long(record.voices.size()));
                            finishAnalysis(analysis, std::nullopt);
                        });
              });
    });
}

// Common end of an analysis; an empty error means success. A cancellation is logged but not kept
// as a failure, so the meeting shows no problem for it.
void SpeakersModel::finishAnalysis(const std::shared_ptr<Analysis>& analysis, std::optional<Error> error)
{
    if (error) {
        if (std::holds_alternative<CancellationError>(*error)) {
            qCInfo(coreLog, "A speaker analysis was cancelled");
        } else {
            const Failure failure = failureOf(*error);
            qCWarning(coreLog, "A speaker analysis failed: %s", qUtf8Printable(errorLogText(*error)));
            setFailure(analysis->key, failure);
            if (failure == Failure::modelMissing)
                checkModel();
        }
    }
    setRunning(std::nullopt);
    task_.reset();
}

// prints is keyed by voice id. Voices without a print or without a match keep the suggestions they
// had; ids are stored in the order matches() gives them.
void SpeakersModel::addSuggestions(MeetingSpeakers& record, const std::map<int, std::vector<float>>& prints) const
{
    if (remembered_.voices().isEmpty())
        return;
    for (MeetingSpeakers::Voice& voice : record.voices) {
        const auto print = prints.find(voice.id);
        if (print == prints.end())
            continue;
        const QList<RememberedVoice> matches = remembered_.matches(print->second);
        if (matches.isEmpty())
            continue;
        QStringList ids;
        for (const RememberedVoice& match : matches)
            ids.append(match.id);
        voice.suggestions = ids;
    }
}

// Picks the print of the label with the most speech. Labels without a print are passed over: with
// A at 40 but no print, B at 10 and C at 7, the print of B is returned. On equal times the earlier
// label stays.
std::optional<std::vector<float>> SpeakersModel::mainSpeakerPrint(const Diarization& diarization)
{
    std::map<QString, double> spoken;
    for (const Diarization::Turn& turn : Diarization::sortedTurns(diarization.turns))
        spoken[turn.speaker] += turn.end - turn.start;
    const std::vector<float>* best = nullptr;
    double bestTime = 0;
    for (const QString& label : Diarization::speakerLabels(diarization.turns)) {
        const auto print = diarization.prints.find(label);
        if (print == diarization.prints.end())
            continue;
        if (!best || spoken[label] > bestTime) {
            best = &print->second;
            bestTime = spoken[label];
        }
    }
    if (!best)
        return std::nullopt;
    return *best;
}

// ---- Naming and remembering

std::optional<SpeakersModel::Failure> SpeakersModel::voicePrintProblem(const MeetingFiles& files,
                                                                       std::optional<CallSide> side) const
{
    // Missing audio is reported before a missing model. A voice with a side also needs the call
    // track, because its audio is taken from the separate tracks.
    if (!MeetingAudio::mainTrack(files))
        return Failure::noRecording;
    if (side && !hasCallTrack(files))
        return Failure::noRecording;
    if (!modelPresent_)
        return Failure::modelMissing;
    return std::nullopt;
}

// Stores a name for a voice, or takes it away when nothing is left after cleaning. Early refusals
// come back as a finished future; otherwise the result arrives through the promise. When the voice
// is to be remembered, its print is made first and the name written after it, so a failure to
// remember leaves the name unwritten.
QFuture<std::expected<void, SpeakersModel::NamingFailure>>
SpeakersModel::nameVoice(int voice, const MeetingFiles& files, const QString& name, bool remember,
                         std::optional<QDateTime> analysis)
{
    using Result = std::expected<void, NamingFailure>;
    const Result notWritable = std::unexpected(NamingFailure::notWritable());
    const std::optional<QString> cleaned = cleanedSpeakerName(name);

    auto stored = MeetingSpeakers::Stored::load(files);
    if (!stored) {
        qCWarning(coreLog, "A voice was not named: %s", qUtf8Printable(errorLogText(stored.error())));
        return ready(notWritable);
    }
    const MeetingSpeakers* record = stored->speakers();
    if (!record) {
        qCWarning(coreLog, "A voice was not named: the meeting's voices do not read");
        return ready(notWritable);
    }
    // Voice numbers hold for one analysis only: after a new one, voice 2 may be someone else.
    if (analysis && *analysis != record->createdAt) {
        qCWarning(coreLog, "A voice was not named: the meeting's voices were analysed again");
        return ready(notWritable);
    }
    const MeetingSpeakers::Voice* found = record->voice(voice);
    if (!found) {
        qCWarning(coreLog, "A voice was not named: it is not among the meeting's voices");
        return ready(notWritable);
    }

    auto naming = std::make_shared<Naming>(files);
    naming->voice = voice;
    naming->name = cleaned;
    naming->record = *record;
    naming->promise.start();
    QFuture<Result> future = naming->promise.future();

    const std::optional<QString> present = cleanedSpeakerName(found->name);
    bool mayRemember = true;
    if (found->name && !cleaned) {
        mayRemember = false; // the name is taken away: no link, nothing remembered
    } else if (cleaned == present && found->remembered) {
        // The link stays while its remembered voice exists (or cannot be checked).
        if (remembered_.unreadable() || remembered_.voice(*found->remembered))
            naming->link = found->remembered;
    }
    // A link that is kept makes a new print unnecessary. A changed name that is not to be
    // remembered goes to writeName without a link.
    if (mayRemember && remember && cleaned && !naming->link)
        rememberVoice(naming);
    else
        writeName(naming);
    return future;
}

// Makes the print from the voice's own turns, stores it in remembered_, then hands over to
// writeName. Problems that show before the audio is read end the naming at once, before the
// counter is raised.
void SpeakersModel::rememberVoice(const std::shared_ptr<Naming>& naming)
{
    const MeetingSpeakers::Voice* voice = naming->record.voice(naming->voice);
    const std::optional<CallSide> side = voice ? voice->side : std::nullopt;
    if (const auto problem = voicePrintProblem(naming->files, side))
        return endNaming(naming, std::unexpected(NamingFailure::remember(*problem)));
    const auto mainTrack = MeetingAudio::mainTrack(naming->files);
    if (!mainTrack)
        return endNaming(naming, std::unexpected(NamingFailure::remember(Failure::noRecording)));
    QList<AudioSpan> spans;
    for (const MeetingSpeakers::Turn& turn : naming->record.printTurns(naming->voice, 120))
        spans.append(AudioSpan{turn.start, turn.end});
    if (spans.isEmpty())
        return endNaming(naming, std::unexpected(NamingFailure::remember(Failure::engine)));

    // A counter, since several namings can run at once. From here on each way out has to lower it
    // by one, or modelRemovalBlock() would go on reporting the model as in use.
    setVoicePrintsRunning(voicePrintsRunning_ + 1);
    const CallSides::Reader read = reader();
    const MeetingFiles files = naming->files;
    const std::optional<QString> callTrack = MeetingAudio::callTrack(files);
    QFuture<std::expected<std::vector<float>, Error>> samples =
        QtConcurrent::run([read, files, side, mainTrack = *mainTrack, callTrack]()
                              -> std::expected<std::vector<float>, Error> {
            // Takes the audio that the voice's turns were timed on: the echo-cleaned microphone
            // for the user, the call track for the far side, the main track for a voice without a
            // side. On another signal the spans could hold someone else's speech.
            if (side == CallSide::me) {
                auto tracks = CallSides::readTracks(CallRecordingFiles::of(files), read);
                if (!tracks)
                    return std::unexpected(Error{NoTrack{}});
                return EchoCanceller::cleaned(tracks->mic, tracks->call);
            }
            if (side == CallSide::them && !callTrack)
                return std::unexpected(Error{NoTrack{}});
            auto samples = read(side == CallSide::them ? *callTrack : mainTrack);
            if (!samples)
                return std::unexpected(Error{ReadFailure{samples.error()}});
            return std::move(*samples);
        });

    auto printFailed = [this, naming](const Error& error) {
        qCWarning(coreLog, "A voice print was not made: %s", qUtf8Printable(errorLogText(error)));
        setVoicePrintsRunning(voicePrintsRunning_ - 1);
        endNaming(naming, std::unexpected(NamingFailure::remember(failureOf(error))));
    };
    await(samples, this, [this, naming, spans, printFailed](std::expected<std::vector<float>, Error> read) {
        if (!read)
            return printFailed(read.error());
        await(engine_.voicePrints(std::move(*read), spans, CancellationToken{}), this,
              [this, naming, printFailed](std::expected<std::vector<float>, SpeakerEngineFailure> print) {
                  if (!print)
                      return printFailed(engineError(print.error()));
                  auto remembered = remembered_.remember(*naming->name, std::move(*print), clock_.now());
                  setVoicePrintsRunning(voicePrintsRunning_ - 1);
                  if (!remembered) {
                      qCWarning(coreLog, "A voice was not remembered: %s",
                                qUtf8Printable(errorLogText(remembered.error())));
                      return endNaming(naming, std::unexpected(NamingFailure::remember(Failure::notWritable)));
                  }
                  naming->link = remembered->id;
                  // Noted apart from link, which can also be the id of an older voice that a
                  // failed write must not remove.
                  naming->rememberedNow = remembered->id;
                  writeName(naming);
              });
    });
}

void SpeakersModel::writeName(const std::shared_ptr<Naming>& naming)
{
    // Making a print can take a while, so the date of the analysis read at the start goes along,
    // in case the meeting was analysed again in between.
    const auto written = MeetingSpeakers::renameStored(naming->files, naming->record.createdAt, naming->voice,
                                                       naming->name, naming->link);
    if (!written) {
        qCWarning(coreLog, "A voice's name was not written: %s", qUtf8Printable(errorLogText(written.error())));
        // Takes back the voice remembered for this naming, so it does not stay behind for a name
        // that was not stored. A failed removal is only logged; the caller gets notWritable either
        // way.
        if (naming->rememberedNow) {
            if (auto removed = remembered_.remove(*naming->rememberedNow); !removed)
                qCWarning(coreLog, "A voice remembered for a name not written stays: %s",
                          qUtf8Printable(errorLogText(removed.error())));
        }
        return endNaming(naming, std::unexpected(NamingFailure::notWritable()));
    }
    bumpVersion();
    endNaming(naming, {});
}

// Runs once for each naming. The result goes in before finish(), since a finished promise takes no
// more results.
void SpeakersModel::endNaming(const std::shared_ptr<Naming>& naming, std::expected<void, NamingFailure> result)
{
    naming->promise.addResult(std::move(result));
    naming->promise.finish();
}

// Works at once, without a future: the voice is already remembered, so no print is made and only
// its name and id are written to the meeting.
std::expected<void, SpeakersModel::NamingFailure>
SpeakersModel::acceptSuggestion(const RememberedVoice& voice, int voiceId, const MeetingFiles& files,
                                 std::optional<QDateTime> analysis)
{
    const auto written = MeetingSpeakers::renameStored(files, analysis, voiceId, voice.name, voice.id);
    if (!written) {
        qCWarning(coreLog, "A suggested name was not written: %s", qUtf8Printable(errorLogText(written.error())));
        return std::unexpected(NamingFailure::notWritable());
    }
    bumpVersion();
    return {};
}

// ---- Model download and removal

void SpeakersModel::downloadModel()
{
    // Doubles as the sign that a download is under way; it stays set after a cancel until the
    // engine answers.
    if (downloadTask_)
        return;
    setDownload(Download{Download::Running{0}});
    CancellationToken token;
    downloadTask_ = token;
    // Progress reports are posted and can be late, so each download has its number: a report from
    // download 1 is dropped once download 2 has begun.
    const int generation = ++downloadGeneration_;
    auto progress = [link = link_, generation](double fraction) {
        link->post([generation, fraction](SpeakersModel& self) {
            // Reports of an ended (or another) download are dropped.
            if (!self.downloadTask_ || self.downloadGeneration_ != generation)
                return;
            if (std::holds_alternative<Download::Running>(self.download_.value))
                self.setDownload(Download{Download::Running{fraction}});
        });
    };
    await(engine_.download(progress, token), this, [this, token](std::expected<void, SpeakerModelStoreFailure> done) {
        if (done) {
            // An answer without error is not enough: the download counts as done only if the
            // engine finds the model.
            if (engine_.modelPresent()) {
                setDownload(Download{Download::Idle{}});
            } else {
                qCWarning(coreLog, "The speaker model's download ended without its files");
                setDownload(Download{Download::Failed{Failure::download}});
            }
        } else {
            const SpeakerModelStoreFailure& error = done.error();
            const auto* engineError = std::get_if<SpeakerModelError>(&error);
            // After a cancel the engine may answer with some other error; the token shows that the
            // download was cancelled, so the state returns to idle and not to failed.
            if (std::holds_alternative<CancellationError>(error) || token.isCancelled()) {
                if (!std::holds_alternative<CancellationError>(error))
                    qCInfo(coreLog, "A cancelled download of the speaker model ended: %s",
                           qUtf8Printable(errorLogText(error)));
                setDownload(Download{Download::Idle{}});
            } else if (engineError && engineError->is<SpeakerModelError::NetworkRefused>()) {
                setDownload(Download{Download::Failed{Failure::networkRefused}});
            } else {
                qCWarning(coreLog, "The speaker model's download failed: %s", qUtf8Printable(errorLogText(error)));
                setDownload(Download{Download::Failed{Failure::download}});
            }
        }
        checkModel();
        downloadTask_.reset();
    });
}

void SpeakersModel::cancelDownload()
{
    if (downloadTask_)
        downloadTask_->cancel();
}

// A download is named first, even when an analysis runs as well. A removal counts as use, so a
// second one is refused.
std::optional<ModelRemovalBlock> SpeakersModel::modelRemovalBlock() const
{
    if (downloadTask_)
        return ModelRemovalBlock::downloading;
    if (running_ || voicePrintsRunning_ > 0 || removing_)
        return ModelRemovalBlock::inUse;
    return std::nullopt;
}

// An empty result means that the model was moved. The cached modelPresent_ decides whether there
// is anything to move, and a block is passed on with its reason.
QFuture<std::optional<ModelRemovalFailure>> SpeakersModel::moveModelToTrash(files::Trash trash)
{
    using Result = std::optional<ModelRemovalFailure>;
    if (!modelPresent_)
        return ready<Result>(ModelRemovalFailure{ModelRemovalFailure::NotMoved{}});
    if (const auto block = modelRemovalBlock())
        return ready<Result>(ModelRemovalFailure{ModelRemovalFailure::Blocked{*block}});
    // Set before the engine starts, so that analyze() refuses to begin while the files are being
    // moved.
    setRemoving(true);
    auto promise = std::make_shared<QPromise<Result>>();
    promise->start();
    QFuture<Result> future = promise->future();
    await(engine_.remove(std::move(trash)), this, [this, promise](std::expected<void, SpeakerModelStoreFailure> done) {
        Result result;
        if (done) {
            setModelPresent(false);
        } else {
            qCWarning(coreLog, "Cannot move the speaker model to the Trash: %s",
                      qUtf8Printable(errorLogText(done.error())));
            checkModel();
            const auto* trashError = std::get_if<ModelTrashError>(&done.error());
            result = trashError && *trashError == ModelTrashError::isLink
                       ? ModelRemovalFailure{ModelRemovalFailure::IsLink{}}
                       : ModelRemovalFailure{ModelRemovalFailure::NotMoved{}};
        }
        // Cleared before the promise finishes, so whoever waits on the future no longer finds the
        // removal blocking.
        setRemoving(false);
        promise->addResult(result);
        promise->finish();
    });
    return future;
}

} // namespace vesmar
