/*
 * Keeps the final-pass models on disk: derives their paths and addresses, downloads them, tells
 * whether they are complete and removes them. A download goes from downloadNow through the network
 * gate into fetch, which grows the file in a partial folder, has check compare size and digest,
 * and renames it into the model folder; downloadNow then writes the marker. isDownloaded looks
 * only at that end state, so its answer depends on the marker coming last. No method changes a
 * member after construction, which lets download work on a copy.
 */
#include "finalpass/WhisperModels.h"

#include "base/Files.h"
#include "base/Log.h"
#include "base/Text.h"
#include "network/ModelHubListing.h"

#include <QDir>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace vesmar {

namespace {

// Narrows a transport failure to what the store can report. With if constexpr the plain return is
// not compiled for the two excluded types, so the store's failure type need not hold them.
FinalModelStoreFailure storeFailure(const TransportFailure& failure)
{
    return std::visit(
        [](const auto& e) -> FinalModelStoreFailure {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, LinesStopped> || std::is_same_v<E, HeaderRefused>)
                return URLError{URLError::unknown}; // neither comes of a download
            else
                return e;
        },
        failure);
}

// The text names only the last part of the path, so the user's folders stay out of it:
// "/data/x/model.bin" adds "model.bin".
FinalModelUnavailable unavailable(const QString& text, const QString& path)
{
    return {text + QFileInfo(path).fileName()};
}

// Removes a folder with everything in it; links inside are removed, never followed.
std::expected<void, PosixError> removeTree(const QString& path)
{
    // The overload with an error code reports a failure here instead of throwing. A path that does
    // not exist is no error to remove_all.
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    if (error)
        return std::unexpected(PosixError{error.value()});
    return {};
}

// Whether a path exists as anything, a dangling link included.
bool present(const QString& path)
{
    // exists() follows a link and is false when the target is gone; isSymLink() looks at the link
    // itself.
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

} // namespace

WhisperModels::WhisperModels(QString root, bool requiresMarker, std::shared_ptr<NetworkGate> gate,
                             std::shared_ptr<ModelFileDownloading> transport, QUrl hubBase, FileBytes fileBytes)
    : root_(std::move(root)), requiresMarker_(requiresMarker), gate_(std::move(gate)), transport_(std::move(transport)),
      hubBase_(std::move(hubBase)), fileBytes_(std::move(fileBytes))
{
    // The default transport is made from the member gate_, since the parameter of that role has
    // already been moved from.
    if (!transport_)
        transport_ = std::make_shared<GatedTransport>(GatedTransport::make(gate_, NetworkPurpose::modelDownload));
}

WhisperModels WhisperModels::standard()
{
    return {QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Vesmar/Models"),
            true, NetworkGate::shared()};
}

QString WhisperModels::modelFolder(FinalModel model) const
{
    // The repository name contains a slash and so spans two folder levels.
    return root_ + QStringLiteral("/models/") + QLatin1String(repository) + QLatin1Char('/') +
           finalModel::folderName(model);
}

QString WhisperModels::modelFile(FinalModel model) const
{
    return modelFolder(model) + QLatin1Char('/') + finalModel::fileName(model);
}

QString WhisperModels::markerFile(FinalModel model) const
{
    return modelFolder(model) + QLatin1Char('/') + QLatin1String(markerName);
}

QString WhisperModels::tokenizerFolder() const
{
    return root_ + QStringLiteral("/models/openai/whisper-large-v3");
}

// Lies under the same root as the model folder so that fetch can finish with a rename, which fails
// across file systems.
QString WhisperModels::partialDownloadFolder(FinalModel model) const
{
    return root_ + QStringLiteral("/models/") + QLatin1String(repository) +
           QStringLiteral("/.cache/huggingface/download/") + finalModel::folderName(model);
}

QStringList WhisperModels::requiredFiles(FinalModel model) const
{
    return {modelFile(model)};
}

QUrl WhisperModels::source(FinalModel model) const
{
    QUrl url = hubBase_;
    QString path = url.path();
    // Drops a trailing slash so that the join below does not double it: a base path of "/hub/"
    // continues as "/hub/" and the repository, not "/hub//".
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QLatin1Char('/') + QLatin1String(repository) + QStringLiteral("/resolve/") +
                QLatin1String(revision) + QLatin1Char('/') + finalModel::fileName(model));
    return url;
}

QUrl WhisperModels::listing() const
{
    return modelHub::listingURL(hubBase_, QLatin1String(repository), QLatin1String(revision));
}

// Only presence counts here; a download has its size and digest compared before it reaches this
// place. A store without markers is content with the model file alone.
bool WhisperModels::isDownloaded(FinalModel model) const
{
    QStringList paths = requiredFiles(model);
    if (requiresMarker_)
        paths << markerFile(model);
    for (const QString& path : paths)
        if (!files::regularFileBytes(path))
            return false;
    return true;
}

QFuture<std::expected<void, FinalModelStoreFailure>> WhisperModels::download(FinalModel model, Progress progress,
                                                                             CancellationToken cancel)
{
    // The task holds a copy of the store, so the original may go away while the download runs.
    return QtConcurrent::run([store = *this, model, progress = std::move(progress), cancel] {
        return store.downloadNow(model, progress, cancel);
    });
}

std::expected<void, FinalModelStoreFailure> WhisperModels::downloadNow(FinalModel model, const Progress& progress,
                                                                       const CancellationToken& cancel) const
{
    const QString id = finalModel::folderName(model);
    qCInfo(coreLog, "Downloading the final model %s", qUtf8Printable(id));
    // Transfer, check and rename all happen inside this call; the marker waits until it has
    // returned without an error. The lambda ignores the URL it is given because source builds the
    // address from the same hubBase_.
    auto fetched = gate_->userStartedDownload<void, FinalModelStoreFailure>(
        id, ModelLibrary::whisperLibrary, hubBase_,
        [&](const QUrl&) { return fetch(model, progress, cancel); });
    if (!fetched)
        return fetched;
    for (const QString& path : requiredFiles(model))
        if (!files::regularFileBytes(path))
            return std::unexpected(unavailable(QStringLiteral("a downloaded file is missing: "), path));
    // The marker is written whatever the store requires: the folder is whole from now on.
    if (auto marked = files::writeAtomically(markerFile(model), {}); !marked)
        return std::unexpected(marked.error());
    // fetch caps its reports at 0.999, so 1.0 is first seen when the marker is on disk.
    if (progress)
        progress(1.0);
    qCInfo(coreLog, "Final model downloaded: %s", qUtf8Printable(id));
    return {};
}

// An older file in the model folder stays untouched until the rename. Each failure after the
// transfer removes the partial file, so no unchecked data is left to be taken for a model.
std::expected<void, FinalModelStoreFailure> WhisperModels::fetch(FinalModel model, const Progress& progress,
                                                                 const CancellationToken& cancel) const
{
    if (cancel.isCancelled())
        return std::unexpected(CancellationError{});
    const QString partialFolder = partialDownloadFolder(model);
    const QString folder = modelFolder(model);
    for (const QString& path : {partialFolder, folder})
        if (!QDir().mkpath(path))
            return std::unexpected(PosixError{errno != 0 ? errno : EACCES});
    // The file grows in the partial folder and moves beside the marker only when whole.
    const QString partial = partialFolder + QLatin1Char('/') + finalModel::fileName(model);
    const double expected = static_cast<double>(finalModel::downloadBytes(model));
    DownloadProgress bytes;
    if (progress)
        bytes = [&progress, expected](std::int64_t written) {
            // With 1000 bytes expected, 400 written give 0.4 and 1000 give 0.999: the check, the
            // rename and the marker are still to come.
            progress(std::clamp(static_cast<double>(written) / expected, 0.0, 0.999));
        };
    auto transfer = transport_->download(source(model), partial, fileBytes_(model), bytes, cancel);
    const auto done = resultOrCancelled(transfer);
    if (!done) {
        // The transport leaves no file; the folder it would have grown in goes too.
        QDir().rmdir(partialFolder);
        // A cancel may surface as some transport error. Asking the token first returns it as a
        // cancellation, not as a network failure.
        return std::unexpected(cancel.isCancelled() ? FinalModelStoreFailure(CancellationError{})
                                                    : storeFailure(done.error()));
    }
    if (cancel.isCancelled()) {
        QFile::remove(partial);
        return std::unexpected(CancellationError{});
    }
    // A short or wrong file never replaces anything.
    if (auto checked = check(model, partial, cancel); !checked) {
        QFile::remove(partial);
        QDir().rmdir(partialFolder);
        return checked;
    }
    // Replaces an older file of the same name in one step.
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(modelFile(model)).constData()) != 0) {
        // errno is saved before the cleanup, whose own system calls may overwrite it.
        const int error = errno;
        QFile::remove(partial);
        return std::unexpected(PosixError{error});
    }
    // rmdir takes only an empty folder, so anything else that lies there survives.
    QDir().rmdir(partialFolder);
    return {};
}

// The size comes first because it needs only a look at the file; the digest needs a request to the
// hub and a read of the whole file.
std::expected<void, FinalModelStoreFailure> WhisperModels::check(FinalModel model, const QString& file,
                                                                 const CancellationToken& cancel) const
{
    const std::int64_t expected = fileBytes_(model);
    const std::int64_t size = QFileInfo(file).size();
    // A missing file has size 0 here, so it is refused too whenever the expected size is above 0.
    if (size != expected) {
        qCWarning(coreLog, "The downloaded final model is not the published file: %lld of %lld bytes",
                  static_cast<long long>(size), static_cast<long long>(expected));
        return std::unexpected(unavailable(
            QStringLiteral("the download is not the published file (%1 of %2 bytes): ").arg(size).arg(expected), file));
    }
    // fileDigest returns a function, which is called at once with the token. The listing goes over
    // a new gated transport, even when the constructor was given another one for the files.
    const auto published = modelHub::fileDigest(GatedTransport::make(gate_, NetworkPurpose::modelDownload), listing(),
                                                 finalModel::fileName(model))(cancel);
    // If a cancel cuts the lookup short and leaves no digest, the next branch would accept the
    // file by its size alone, so the token is asked first.
    if (cancel.isCancelled())
        return std::unexpected(CancellationError{});
    if (!published) {
        qCInfo(coreLog, "The model hub gives no digest of the final model; only its size is checked");
        return {};
    }
    const auto digest = text::sha256HexOfFile(file);
    if (!digest)
        return std::unexpected(digest.error());
    // The strings are compared as they are, so both sides must write their hex digits in the same
    // case.
    if (*digest != *published) {
        qCWarning(coreLog, "The downloaded final model's SHA-256 differs from the hub's");
        return std::unexpected(unavailable(QStringLiteral("the download's SHA-256 differs from the hub's: "), file));
    }
    return {};
}

std::expected<void, FinalModelStoreFailure> WhisperModels::removeDownload(FinalModel model, bool tokenizer)
{
    // Without markers the folder belongs to the user. This call then reports success with nothing
    // removed, whereas moveToTrash answers the same case with givenByHand.
    if (!requiresMarker_) {
        qCInfo(coreLog, "A final model in a folder given by hand is not removed");
        return {};
    }
    // A tokenizer repair leaves the model alone. Otherwise the marker goes with the model folder,
    // so isDownloaded turns false for a store that requires it, and leftovers of a broken download
    // go as well.
    const QStringList folders =
        tokenizer ? QStringList{tokenizerFolder()} : QStringList{modelFolder(model), partialDownloadFolder(model)};
    for (const QString& folder : folders) {
        // A folder that is not there counts as removed, so a repeated call succeeds.
        if (!present(folder))
            continue;
        // Each folder is tested just before its own removal; a refusal at the second leaves the
        // first already removed.
        if (!modelsFolderContains(root_, folder))
            return std::unexpected(unavailable(QStringLiteral("not removed, outside the models folder: "), folder));
        if (auto removed = removeTree(folder); !removed)
            return std::unexpected(removed.error());
    }
    qCInfo(coreLog, "Final model download removed: %s tokenizer %d", qUtf8Printable(finalModel::folderName(model)),
           tokenizer ? 1 : 0);
    return {};
}

std::expected<void, FinalModelStoreFailure> WhisperModels::moveToTrash(FinalModel model,
                                                                       const files::Trash& trash)
{
    if (!requiresMarker_) {
        qCInfo(coreLog, "A final model in a folder given by hand is not removed");
        return std::unexpected(ModelTrashError::givenByHand);
    }
    QStringList folders{partialDownloadFolder(model), modelFolder(model)};
    // The tokenizer folder is shared by both models and goes only with the last one. Trashing
    // turbo while largeV3 is complete moves two folders; without largeV3 it moves three.
    const FinalModel other = model == FinalModel::turbo ? FinalModel::largeV3 : FinalModel::turbo;
    const bool withTokenizer = !isDownloaded(other);
    if (withTokenizer)
        folders << tokenizerFolder();
    // The Trash has a failure variant of its own, so visit rewraps whichever alternative it holds
    // as a store failure.
    if (auto moved = ModelTrash::moveToTrash(folders, root_, trash); !moved)
        return std::unexpected(
            std::visit([](const auto& e) -> FinalModelStoreFailure { return e; }, moved.error()));
    qCInfo(coreLog, "Final model moved to the Trash: %s tokenizer %d", qUtf8Printable(finalModel::folderName(model)),
           withTokenizer ? 1 : 0);
    return {};
}

} // namespace vesmar
