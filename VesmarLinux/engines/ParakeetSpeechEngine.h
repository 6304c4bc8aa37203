#pragma once

#include "network/NetworkTransport.h"
#include "recording/SpeechEngine.h"

#include <QString>

#include <memory>

namespace vesmar::parakeet {
struct ParakeetModel;
}

namespace vesmar {

// The live transcript's speech engine: Parakeet TDT 0.6B v3 from its published .nemo file,
// run by our own engine. The file is fetched from the speech toolkit's registry address
// (while its offline switch is off) and checked against its pinned size and SHA-256.
class ParakeetSpeechEngine final : public SpeechEngine {
public:
    static constexpr qint64 modelBytes = 2'509'332'480;
    static constexpr const char* modelSha256 = "3cbdc85877e668ca7b82d0d56770eb1fac76691f55d6b97545e8d61ca588d10d";
    static constexpr const char* modelFileName = "parakeet-tdt-0.6b-v3.nemo";
    // The model hub's path of the file, at the revision the digest belongs to.
    static constexpr const char* modelPath =
        "/nvidia/parakeet-tdt-0.6b-v3/resolve/541d1f99c6b0c3cd0b11a95167540bb8edefd82b/parakeet-tdt-0.6b-v3.nemo";

    // The model's own folder in the application's models folder; its parent is that folder.
    static QString defaultModelFolder();

    struct Options {
        QString modelFolder = defaultModelFolder();
        std::shared_ptr<NetworkTransport> transport;
        int threads = 0;              // 0: one per core
        qint64 expectedBytes = modelBytes; // tests serve a small file
        QString expectedSha256 = QString::fromLatin1(modelSha256);
    };

    explicit ParakeetSpeechEngine(Options options);

    // The window to ask makeStreamingRecognizer for when the whole file is at hand (an
    // import's live pass): long chunks, each second encoded about once.
    static StreamingWindow wholeFileWindow();

    QString modelFolder() const override { return options_.modelFolder; }
    QString modelFile() const;
    bool isModelPresent() const override;
    std::expected<void, SpeechEngineError> download(bool force, Progress progress,
                                                    const CancellationToken& cancel) override;
    std::expected<std::shared_ptr<LoadedSpeechModel>, SpeechEngineError> load(Progress progress) override;
    std::expected<std::unique_ptr<StreamingRecognizer>, SpeechEngineError>
    makeStreamingRecognizer(const std::shared_ptr<LoadedSpeechModel>& model, const StreamingWindow& window,
                            TranscriptLanguage language) override;
    std::expected<std::unique_ptr<PreviewEngine>, SpeechEngineError>
    makePreviewEngine(const std::shared_ptr<LoadedSpeechModel>& model, TranscriptLanguage language) override;

    // A model already in memory, as load() hands it out (benchmarks build theirs with
    // random weights).
    static std::shared_ptr<LoadedSpeechModel> wrap(std::shared_ptr<const parakeet::ParakeetModel> model,
                                                   int threads = 0);

private:
    Options options_;
};

} // namespace vesmar
