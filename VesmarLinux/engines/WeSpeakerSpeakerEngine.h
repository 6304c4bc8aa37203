#pragma once

#include "meetings/MeetingRecord.h"
#include "network/GatedTransport.h"
#include "network/NetworkGate.h"
#include "speakers/SpeakerEngine.h"

#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <memory>
#include <mutex>

namespace vesmar::speakers {
class SpeakerAnalyser;
}

namespace vesmar {

// The speaker engine on this machine: WeSpeaker ResNet34-LM embeddings (its published
// PyTorch checkpoint, read by our own engine) with our own speech detection and clustering.
// Its model folder holds the checkpoint and the completion marker; a download grows in a
// staging folder, is checked against the pinned size and SHA-256 and then takes the
// folder's place whole. Analyses and removals run one at a time on the engine's own
// thread; a download may run beside an analysis.
class WeSpeakerSpeakerEngine final : public SpeakerEngine {
public:
    static constexpr qint64 modelBytes = 26'645'418;
    static constexpr const char* modelSha256 = "366edf44f4c80889a3eb7a9d7bdf02c4aede3127f7dd15e274dcdb826b143c56";
    static constexpr const char* repository = "pyannote/wespeaker-voxceleb-resnet34-LM";
    static constexpr const char* revision = "main";
    static constexpr const char* modelFileName = "pytorch_model.bin";
    static constexpr const char* folderName = "wespeaker-voxceleb-resnet34-LM";
    static constexpr const char* markerName = ".vesmar-download-complete";
    // What the speakers sheet and the models pane show before a download.
    static constexpr qint64 downloadSize = modelBytes;

    // The engine as a meeting's speakers record names it.
    static MeetingRecord::Model modelRecord();
    // "Vesmar/Models" in the user's data folder.
    static QString defaultModelsFolder();

    struct Options {
        QString modelsFolder = defaultModelsFolder();
        std::shared_ptr<NetworkGate> gate;
        std::shared_ptr<ModelFileDownloading> transport; // the gated transport for model files
        QUrl hubBase = ModelHubHosts::base();
        int threads = 0;                                  // 0: one per core
        qint64 expectedBytes = modelBytes;                // tests serve a small file
        QString expectedSha256 = QString::fromLatin1(modelSha256);
    };

    explicit WeSpeakerSpeakerEngine(Options options);
    ~WeSpeakerSpeakerEngine() override;

    QString modelFolder() const;
    QString modelFile() const;
    QUrl source() const;

    bool modelPresent() const override;
    QFuture<std::expected<void, SpeakerModelStoreFailure>> download(SpeakerModelStore::Progress progress, CancellationToken cancel) override;
    QFuture<std::expected<void, SpeakerModelStoreFailure>> remove(files::Trash trash) override;
    QFuture<std::expected<Diarization, SpeakerEngineFailure>> diarize(std::vector<float> samples, std::optional<int> people,
                                                                      Diarizer::Progress progress,
                                                                      CancellationToken cancel) override;
    QFuture<std::expected<std::vector<float>, SpeakerEngineFailure>> voicePrints(std::vector<float> samples,
                                                                                 QList<AudioSpan> spans,
                                                                                 CancellationToken cancel) override;

private:
    struct State;
    std::expected<std::shared_ptr<speakers::SpeakerAnalyser>, SpeakerModelError> loaded() const;
    std::expected<void, SpeakerModelStoreFailure> downloadNow(const SpeakerModelStore::Progress& progress, const CancellationToken& cancel) const;
    std::expected<void, SpeakerModelStoreFailure> fetch(const SpeakerModelStore::Progress& progress, const CancellationToken& cancel) const;

    Options options_;
    std::shared_ptr<State> state_;
    std::unique_ptr<QThreadPool> worker_;    // one thread: the engine is a serialised object
    std::unique_ptr<QThreadPool> downloads_; // beside it, so an analysis never holds a download up
};

} // namespace vesmar
