#include "Screenshots/ExtractsStubs.h"

namespace vesmar::Screenshots {

std::optional<BuiltInExtractsModelStore::FileStamp> StubExtractsModelStore::modelStamp() const
{
    if (!modelPresent())
        return std::nullopt;
    return FileStamp{BuiltInExtractsModel::fileName, BuiltInExtractsModel::bytes, 1, 1};
}

QFuture<std::expected<void, BuiltInModelFailure>> StubExtractsModelStore::download(Progress progress, CancellationToken)
{
    if (progress)
        progress(ModelDownloadStep{ModelDownloadStep::Fetched{1.0}});
    present_.store(true);
    return QtFuture::makeReadyFuture(std::expected<void, BuiltInModelFailure>());
}

std::expected<void, BuiltInModelFailure> StubExtractsModelStore::removeDownload()
{
    present_.store(false);
    return {};
}

std::expected<void, BuiltInModelFailure> StubExtractsModelStore::moveToTrash(const ModelTrash::TrashOperation&)
{
    present_.store(false);
    return {};
}

} // namespace vesmar::Screenshots
