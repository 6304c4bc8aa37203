#pragma once

#include "finalpass/FinalModelStore.h"
#include "network/GatedTransport.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>

namespace vesmar {

// The store of the two Whisper models of the final pass: one ggml file each from the model
// hub repository "ggerganov/whisper.cpp", in
//   <root>/models/ggerganov/whisper.cpp/<folder id>/<file>
// with the empty marker ".vesmar-download-complete" beside it once the download is whole.
// The file carries its own vocabulary, so the tokenizer folder is never downloaded; it is
// kept so that a repair of the tokenizer alone stays a valid (empty) removal. A value: copies
// share the gate and the transport.
class WhisperModels final : public FinalModelStore {
public:
    static constexpr char markerName[] = ".vesmar-download-complete";
    static constexpr char repository[] = "ggerganov/whisper.cpp";
    static constexpr char revision[] = "main";

    // The exact size of a model's file.
    using FileBytes = std::function<std::int64_t(FinalModel)>;

    // hubBase: the model hub the files come from; transport: how they are fetched (gated
    // for model downloads by default); fileBytes: the size a downloaded file must have. A
    // download takes the model's place only with that size and, when the hub's listing gives
    // one, the digest it gives.
    WhisperModels(QString root, bool requiresMarker, std::shared_ptr<NetworkGate> gate,
                  std::shared_ptr<ModelFileDownloading> transport = {}, QUrl hubBase = ModelHubHosts::base(),
                  FileBytes fileBytes = finalModel::downloadBytes);

    // The application's store: "Vesmar/Models" in the user's data folder, with markers.
    static WhisperModels standard();

    const QString& root() const { return root_; }
    const std::shared_ptr<NetworkGate>& gate() const { return gate_; }
    QString modelFolder(FinalModel model) const;
    QString modelFile(FinalModel model) const;
    QString markerFile(FinalModel model) const;
    QString tokenizerFolder() const;
    QString partialDownloadFolder(FinalModel model) const;
    // What must exist for the model to be complete (the marker aside).
    QStringList requiredFiles(FinalModel model) const;
    QUrl source(FinalModel model) const;
    // The hub's listing of the repository's files, with the digest of each.
    QUrl listing() const;

    bool isDownloaded(FinalModel model) const override;
    QFuture<std::expected<void, FinalModelStoreFailure>> download(FinalModel model, Progress progress,
                                                                  CancellationToken cancel) override;
    std::expected<void, FinalModelStoreFailure> removeDownload(FinalModel model, bool tokenizer) override;
    bool requiresMarker() const override { return requiresMarker_; }
    std::expected<void, FinalModelStoreFailure> moveToTrash(FinalModel model,
                                                            const files::Trash& trash) override;

    // The download itself, on the calling thread (it blocks until the file is in place).
    std::expected<void, FinalModelStoreFailure> downloadNow(FinalModel model, const Progress& progress,
                                                            const CancellationToken& cancel) const;

private:
    std::expected<void, FinalModelStoreFailure> fetch(FinalModel model, const Progress& progress,
                                                      const CancellationToken& cancel) const;
    // Whether the downloaded file is the published one: its size, then the hub's digest.
    std::expected<void, FinalModelStoreFailure> check(FinalModel model, const QString& file,
                                                      const CancellationToken& cancel) const;

    QString root_;
    bool requiresMarker_ = true;
    std::shared_ptr<NetworkGate> gate_;
    std::shared_ptr<ModelFileDownloading> transport_;
    QUrl hubBase_;
    FileBytes fileBytes_;
};

} // namespace vesmar
