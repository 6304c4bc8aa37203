#pragma once

#include "base/ErrorLog.h"
#include "base/Tasks.h"
#include "extracts/ExtractsLanguageModel.h"
#include "meetings/MeetingRecord.h"
#include "network/GatedTransport.h"
#include "network/ModelHubListing.h"
#include "network/ModelTrash.h"
#include "network/NetworkTransport.h"

#include <QFuture>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace vesmar {

// One downloadable model file. The digest is known for a pinned file; without one, the
// hub's own digest of the file is checked at download time when the hub gives it.
struct ModelFile {
    QUrl url;
    QString name; // the file name on disk
    std::int64_t bytes = 0;
    std::optional<QString> sha256; // lower-case hexadecimal

    // None unless bytes ≥ 1, the digest (when given) is 64 hexadecimal digits and the name is
    // one plain file name.
    static std::optional<ModelFile> make(QUrl url, QString name, std::int64_t bytes,
                                         const std::optional<QString>& sha256);
    friend bool operator==(const ModelFile&, const ModelFile&) = default;
};

// The built-in extracts model: one GGUF file from the model hub, run by our GGUF runner.
namespace BuiltInExtractsModel {
inline const QString name = QStringLiteral("Qwen3.5-9B");
inline const QString repository = QStringLiteral("unsloth/Qwen3.5-9B-GGUF");
// No commit of the repository is pinned: the file is taken from its main branch.
inline const QString revision = QStringLiteral("main");
inline const QString fileName = QStringLiteral("Qwen3.5-9B-Q4_K_M.gguf");
inline constexpr std::int64_t bytes = 5'680'522'464;
QUrl downloadURL();
// The hub's listing of the repository's files at the revision, with each file's digest.
QUrl listingURL();
const ModelFile& file();
// The record written for extracts made with this model.
MeetingRecord::Model info();
} // namespace BuiltInExtractsModel

// The progress of a download: the fraction fetched, then the check of the file.
struct ModelDownloadStep {
    struct Fetched {
        double fraction = 0;
        friend bool operator==(const Fetched&, const Fetched&) = default;
    };
    struct Verifying {
        friend bool operator==(const Verifying&, const Verifying&) = default;
    };
    std::variant<Fetched, Verifying> value;
    friend bool operator==(const ModelDownloadStep&, const ModelDownloadStep&) = default;
};

using BuiltInModelFailure = std::variant<BuiltInExtractsModelError, ModelDownloadError, URLError, NetworkRefusal,
                                         CancellationError, PosixError, ModelTrashError>;
inline ErrorIdentity errorIdentity(const BuiltInModelFailure& failure)
{
    return std::visit([](const auto& f) { return errorIdentity(f); }, failure);
}
BuiltInModelFailure builtInModelFailure(const TransportFailure& failure);

// What a failed model download shows.
struct ModelDownloadFailure {
    struct Status {
        int code = 0;
        friend bool operator==(const Status&, const Status&) = default;
    };
    struct NoConnection {
        friend bool operator==(const NoConnection&, const NoConnection&) = default;
    };
    struct FileDiffers {
        friend bool operator==(const FileDiffers&, const FileDiffers&) = default;
    };
    struct NotComplete {
        friend bool operator==(const NotComplete&, const NotComplete&) = default;
    };
    struct Disk {
        friend bool operator==(const Disk&, const Disk&) = default;
    };
    struct NotRemoved {
        friend bool operator==(const NotRemoved&, const NotRemoved&) = default;
    };
    struct Other {
        friend bool operator==(const Other&, const Other&) = default;
    };
    std::variant<Status, NoConnection, FileDiffers, NotComplete, Disk, NotRemoved, Other> value;

    // The URL-loading codes of a lost connection, and of a file that was not written.
    static bool isConnectionCode(int code);
    static bool isFileCode(int code);
    static ModelDownloadFailure from(const BuiltInModelFailure& failure);
    friend bool operator==(const ModelDownloadFailure&, const ModelDownloadFailure&) = default;
};

// The built-in model's file as the extracts queue sees it.
class BuiltInExtractsModelStore {
public:
    using Progress = std::function<void(const ModelDownloadStep&)>;
    // Which file lies at the model's path: enough to tell a replaced file from one seen before.
    struct FileStamp {
        QString path;
        std::int64_t size = 0;
        qint64 modifiedNanoseconds = 0; // since the epoch
        std::uint64_t inode = 0;
        friend bool operator==(const FileStamp&, const FileStamp&) = default;
    };

    virtual ~BuiltInExtractsModelStore() = default;
    // The file is there with its exact size; the digest is checked only when downloading.
    virtual bool modelPresent() const = 0;
    // None when no file is there or it cannot be looked at.
    virtual std::optional<FileStamp> modelStamp() const { return std::nullopt; }
    // Always from the start (an old partial file is removed first), then size and digest
    // checked before the file is put in place. Progress comes from any thread.
    virtual QFuture<std::expected<void, BuiltInModelFailure>> download(Progress progress, CancellationToken token) = 0;
    virtual std::expected<void, BuiltInModelFailure> removeDownload() = 0;
    virtual std::expected<void, BuiltInModelFailure> moveToTrash(const files::Trash& trash) = 0;
};

// The model file under "<root>/gguf/", downloaded as "<name>.part" first.
class BuiltInExtractsModelFiles final : public BuiltInExtractsModelStore {
public:
    // The digest the hub gives for the file, when it gives one.
    using DigestLookup = modelHub::DigestLookup;

    BuiltInExtractsModelFiles(QString root, ModelFile model, std::shared_ptr<ModelFileDownloading> downloader,
                              DigestLookup hubDigest = {});
    // The application's models folder, the pinned file, the hub through the gate.
    static BuiltInExtractsModelFiles standard(const QString& modelsRoot, std::shared_ptr<NetworkGate> gate);

    QString modelPath() const;
    QString partialPath() const;
    const ModelFile& model() const { return model_; }

    bool modelPresent() const override;
    std::optional<FileStamp> modelStamp() const override;
    QFuture<std::expected<void, BuiltInModelFailure>> download(Progress progress, CancellationToken token) override;
    std::expected<void, BuiltInModelFailure> removeDownload() override;
    std::expected<void, BuiltInModelFailure> moveToTrash(const files::Trash& trash) override;

    // Blocking form of download, for a worker thread.
    std::expected<void, BuiltInModelFailure> downloadNow(const Progress& progress, const CancellationToken& token);

    // Reads the hub's listing of a repository's files and gives the SHA-256 of the named
    // file, from its large-file record; none when the listing does not read or lacks it.
    static DigestLookup hubDigest(GatedTransport transport, QUrl listing, QString fileName);

private:
    std::expected<void, BuiltInModelFailure> verify(const std::optional<QString>& digest,
                                                    const CancellationToken& token) const;
    void removePartial() const;

    QString root_;
    ModelFile model_;
    std::shared_ptr<ModelFileDownloading> downloader_;
    DigestLookup hubDigest_;
};

} // namespace vesmar
