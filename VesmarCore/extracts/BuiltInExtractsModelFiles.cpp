#include "BuiltInExtractsModelFiles.h"

#include "base/Files.h"
#include "base/Json.h"
#include "base/Log.h"
#include "network/ModelHubListing.h"
#include "network/ModelServerConnection.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace vesmar {
namespace {

constexpr qint64 kHashChunk = 16 * 1024 * 1024;

ModelDownloadError disk(const PosixError& e)
{
    return ModelDownloadError{ModelDownloadError::Disk{errorLogText(e)}};
}

// The size of a file, or the system's error.
std::expected<std::int64_t, PosixError> fileSize(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::unexpected(PosixError{errno});
    return static_cast<std::int64_t>(info.st_size);
}

std::expected<void, PosixError> removeIfPresent(const QString& path)
{
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        return std::unexpected(PosixError{errno});
    return {};
}

// SHA-256 in 16 MiB chunks; the token is checked before each.
std::expected<QString, BuiltInModelFailure> fileDigest(const QString& path, const CancellationToken& token)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(disk(PosixError{ENOENT}));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray chunk(kHashChunk, Qt::Uninitialized);
    while (true) {
        if (token.isCancelled())
            return std::unexpected(CancellationError{});
        const qint64 read = file.read(chunk.data(), kHashChunk);
        if (read < 0)
            return std::unexpected(disk(PosixError{EIO}));
        if (read == 0)
            break;
        hash.addData(QByteArrayView(chunk.constData(), read));
    }
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

// --- the file and the pinned model

std::optional<ModelFile> ModelFile::make(QUrl url, QString name, std::int64_t bytes,
                                         const std::optional<QString>& sha256)
{
    const std::optional<QString> digest = sha256 ? std::optional(sha256->toLower()) : std::nullopt;
    if (bytes < 1 || (digest && !modelHub::isDigest(*digest)))
        return std::nullopt;
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String(".."))
        return std::nullopt;
    return ModelFile{std::move(url), std::move(name), bytes, digest};
}

QUrl BuiltInExtractsModel::downloadURL()
{
    QUrl url = ModelHubHosts::base();
    url.setPath(QStringLiteral("/") + repository + QStringLiteral("/resolve/") + revision + QStringLiteral("/") + fileName);
    return url;
}

QUrl BuiltInExtractsModel::listingURL()
{
    return modelHub::listingURL(ModelHubHosts::base(), repository, revision);
}

const ModelFile& BuiltInExtractsModel::file()
{
    static const ModelFile pinned = *ModelFile::make(downloadURL(), fileName, bytes, std::nullopt);
    return pinned;
}

MeetingRecord::Model BuiltInExtractsModel::info()
{
    return MeetingRecord::Model(
        QStringLiteral("Qwen3.5-9B (GGUF Q4_K_M, Vesmar GGUF runner)"), QStringLiteral("Apache-2.0"),
        QStringLiteral("Qwen3.5 by the Qwen team, Alibaba Cloud (Apache 2.0 licence); GGUF conversion by Unsloth "
                       "(Apache 2.0)"));
}

// --- failures

BuiltInModelFailure builtInModelFailure(const TransportFailure& failure)
{
    return std::visit(
        [](const auto& f) -> BuiltInModelFailure {
            using F = std::decay_t<decltype(f)>;
            if constexpr (std::is_same_v<F, LinesStopped> || std::is_same_v<F, HeaderRefused>)
                return URLError{URLError::unknown}; // neither comes of a download
            else
                return f;
        },
        failure);
}

bool ModelDownloadFailure::isConnectionCode(int code)
{
    switch (code) {
    case URLError::notConnectedToInternet:
    case URLError::networkConnectionLost:
    case URLError::timedOut:
    case URLError::cannotFindHost:
    case URLError::cannotConnectToHost:
    case URLError::dnsLookupFailed:
    case URLError::internationalRoamingOff:
    case URLError::dataNotAllowed:
    case URLError::callIsActive:
        return true;
    default:
        return false;
    }
}

bool ModelDownloadFailure::isFileCode(int code)
{
    return code <= URLError::cannotCreateFile && code >= URLError::cannotMoveFile;
}

ModelDownloadFailure ModelDownloadFailure::from(const BuiltInModelFailure& failure)
{
    if (const auto* e = std::get_if<ModelDownloadError>(&failure)) {
        if (const auto* status = std::get_if<ModelDownloadError::Status>(&e->value))
            return {Status{status->code}};
        return {Disk{}};
    }
    if (const auto* e = std::get_if<BuiltInExtractsModelError>(&failure)) {
        if (e->kind == BuiltInExtractsModelError::Kind::downloadDiffers)
            return {FileDiffers{}};
        if (e->kind == BuiltInExtractsModelError::Kind::downloadNotComplete)
            return {NotComplete{}};
    }
    if (const auto* e = std::get_if<URLError>(&failure)) {
        // The download was stopped as it passed the model's size.
        if (e->code == URLError::dataLengthExceedsMaximum)
            return {FileDiffers{}};
        if (isConnectionCode(e->code))
            return {NoConnection{}};
        if (isFileCode(e->code))
            return {Disk{}};
    }
    return {Other{}};
}

// --- the store

BuiltInExtractsModelFiles::BuiltInExtractsModelFiles(QString root, ModelFile model,
                                                     std::shared_ptr<ModelFileDownloading> downloader,
                                                     DigestLookup hubDigest)
    : root_(std::move(root)), model_(std::move(model)), downloader_(std::move(downloader)),
      hubDigest_(std::move(hubDigest))
{
}

BuiltInExtractsModelFiles BuiltInExtractsModelFiles::standard(const QString& modelsRoot,
                                                              std::shared_ptr<NetworkGate> gate)
{
    auto transport = std::make_shared<GatedTransport>(GatedTransport::make(gate, NetworkPurpose::modelDownload));
    return BuiltInExtractsModelFiles(modelsRoot, BuiltInExtractsModel::file(), transport,
                                     hubDigest(*transport, BuiltInExtractsModel::listingURL(),
                                               BuiltInExtractsModel::fileName));
}

QString BuiltInExtractsModelFiles::modelPath() const
{
    return files::joined(files::joined(root_, QStringLiteral("gguf")), model_.name);
}

QString BuiltInExtractsModelFiles::partialPath() const
{
    return modelPath() + QStringLiteral(".part");
}

bool BuiltInExtractsModelFiles::modelPresent() const
{
    return files::regularFileBytes(modelPath()) == model_.bytes;
}

std::optional<BuiltInExtractsModelStore::FileStamp> BuiltInExtractsModelFiles::modelStamp() const
{
    const QString path = modelPath();
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileStamp{path, static_cast<std::int64_t>(info.st_size),
                     qint64(info.st_mtim.tv_sec) * 1'000'000'000 + qint64(info.st_mtim.tv_nsec),
                     static_cast<std::uint64_t>(info.st_ino)};
}

void BuiltInExtractsModelFiles::removePartial() const
{
    if (const auto removed = removeIfPresent(partialPath()); !removed)
        qCWarning(coreLog, "Cannot remove the extracts model's partial download: %s",
                   qUtf8Printable(errorLogText(removed.error())));
}

QFuture<std::expected<void, BuiltInModelFailure>> BuiltInExtractsModelFiles::download(Progress progress,
                                                                                     CancellationToken token)
{
    return QtConcurrent::run(networkPool(), [self = *this, progress = std::move(progress), token]() mutable {
        return self.downloadNow(progress, token);
    });
}

std::expected<void, BuiltInModelFailure> BuiltInExtractsModelFiles::downloadNow(const Progress& progress,
                                                                                const CancellationToken& token)
{
    const auto report = [&](ModelDownloadStep step) {
        if (progress)
            progress(step);
    };
    if (!QDir().mkpath(QFileInfo(modelPath()).path()))
        return std::unexpected(disk(PosixError{errno ? errno : EACCES}));
    qCInfo(coreLog, "Downloading the extracts model %s", qUtf8Printable(model_.name));
    if (const auto removed = removeIfPresent(partialPath()); !removed) {
        removePartial();
        return std::unexpected(disk(removed.error()));
    }

    const std::int64_t expected = model_.bytes;
    auto transfer = downloader_->download(
        model_.url, partialPath(), expected,
        [&report, expected](std::int64_t received) {
            report({ModelDownloadStep::Fetched{std::min(double(received) / double(expected), 1.0)}});
        },
        token);
    if (const auto done = resultOrCancelled(transfer); !done) {
        removePartial();
        return std::unexpected(builtInModelFailure(done.error()));
    }
    if (token.isCancelled()) {
        removePartial();
        return std::unexpected(CancellationError{});
    }

    report({ModelDownloadStep::Verifying{}});
    std::optional<QString> digest = model_.sha256;
    if (!digest && hubDigest_) {
        digest = hubDigest_(token);
        if (!digest)
            qCInfo(coreLog, "The model hub gives no digest of the extracts model; only its size is checked");
    }
    if (const auto verified = verify(digest, token); !verified) {
        removePartial();
        return verified;
    }
    // rename() replaces an existing (broken) model file in one step.
    if (std::rename(QFile::encodeName(partialPath()).constData(), QFile::encodeName(modelPath()).constData()) != 0) {
        const PosixError e{errno};
        removePartial();
        return std::unexpected(disk(e));
    }
    qCInfo(coreLog, "Extracts model downloaded: %s", qUtf8Printable(model_.name));
    return {};
}

std::expected<void, BuiltInModelFailure> BuiltInExtractsModelFiles::verify(const std::optional<QString>& digest,
                                                                           const CancellationToken& token) const
{
    const auto size = fileSize(partialPath());
    if (!size) {
        if (size.error().code == ENOENT)
            return std::unexpected(BuiltInExtractsModelError::downloadNotComplete());
        return std::unexpected(disk(size.error()));
    }
    if (*size != model_.bytes)
        return std::unexpected(BuiltInExtractsModelError::downloadDiffers(
            QStringLiteral("%1 of %2 bytes").arg(*size).arg(model_.bytes)));
    if (!digest)
        return {};
    const auto computed = fileDigest(partialPath(), token);
    if (!computed)
        return std::unexpected(computed.error());
    if (*computed != *digest)
        return std::unexpected(BuiltInExtractsModelError::downloadDiffers(QStringLiteral("SHA-256 differs")));
    return {};
}

std::expected<void, BuiltInModelFailure> BuiltInExtractsModelFiles::removeDownload()
{
    for (const QString& path : {modelPath(), partialPath()}) {
        if (!files::exists(path))
            continue;
        if (!modelsFolderContains(root_, path))
            return std::unexpected(BuiltInExtractsModelError::outsideModelsFolder());
        if (const auto removed = removeIfPresent(path); !removed)
            return std::unexpected(removed.error());
    }
    qCInfo(coreLog, "Extracts model download removed");
    return {};
}

std::expected<void, BuiltInModelFailure> BuiltInExtractsModelFiles::moveToTrash(const files::Trash& trash)
{
    const auto moved = ModelTrash::moveToTrash({partialPath(), modelPath()}, root_, trash);
    if (!moved)
        return std::unexpected(std::visit([](const auto& e) -> BuiltInModelFailure { return e; }, moved.error()));
    qCInfo(coreLog, "Extracts model's files moved to the Trash");
    return {};
}

BuiltInExtractsModelFiles::DigestLookup BuiltInExtractsModelFiles::hubDigest(GatedTransport transport, QUrl listing,
                                                                            QString fileName)
{
    return modelHub::fileDigest(std::move(transport), std::move(listing), std::move(fileName));
}

} // namespace vesmar
