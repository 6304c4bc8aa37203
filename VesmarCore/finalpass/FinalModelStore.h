#pragma once

#include "base/ErrorLog.h"
#include "base/Tasks.h"
#include "finalpass/FinalModel.h"
#include "network/ModelTrash.h"
#include "network/NetworkGate.h"
#include "network/NetworkTransport.h"

#include <QFuture>
#include <QString>

#include <expected>
#include <functional>
#include <optional>
#include <variant>

namespace vesmar {

// The model files are unusable or not where they belong; the text says which and why
// ("a downloaded file is missing: ...", "not removed, outside the models folder: ...").
struct FinalModelUnavailable {
    QString text;
    friend bool operator==(const FinalModelUnavailable&, const FinalModelUnavailable&) = default;
};
inline ErrorIdentity errorIdentity(const FinalModelUnavailable&)
{
    return coreErrorIdentity("FinalModelUnavailable", 1);
}

// What the store's operations fail with. A download refused by the network gate fails with
// its NetworkRefusal; a cancelled download with CancellationError.
using FinalModelStoreFailure = std::variant<FinalModelUnavailable, NetworkRefusal, CancellationError, URLError,
                                            ModelDownloadError, PosixError, ModelTrashError>;
inline ErrorIdentity errorIdentity(const FinalModelStoreFailure& f)
{
    return std::visit([](const auto& e) { return errorIdentity(e); }, f);
}
// The default text form of a failure, shown for a failed download.
QString describe(const FinalModelStoreFailure& f);

// The store of the final models' files.
class FinalModelStore {
public:
    // A fraction from 0 to 1; called from any thread.
    using Progress = std::function<void(double)>;

    virtual ~FinalModelStore() = default;

    // Whether the model's files are complete (with the completion marker when the store
    // requires one). Reads only the disk; never downloads.
    virtual bool isDownloaded(FinalModel model) const = 0;

    // Downloads the model through the network gate, reporting progress, and writes the
    // completion marker last. Stops at the next chance once cancel is set.
    virtual QFuture<std::expected<void, FinalModelStoreFailure>> download(FinalModel model, Progress progress,
                                                                          CancellationToken cancel) = 0;

    // Deletes the model's download outright so it can be fetched again: its vocabulary
    // part only when tokenizer is set. A folder given by hand is never touched.
    virtual std::expected<void, FinalModelStoreFailure> removeDownload(FinalModel model, bool tokenizer) = 0;

    // True for the application's own models folder: a model is complete only with its
    // marker, and removal is allowed. False for a folder given by hand.
    virtual bool requiresMarker() const = 0;

    // Moves the model's folders to the Trash through trash (which moves one location).
    virtual std::expected<void, FinalModelStoreFailure> moveToTrash(FinalModel model,
                                                                    const files::Trash& trash) = 0;
};

} // namespace vesmar
