#include "Screenshots/ExtractsStubs.h"

#include <QtConcurrent>

#include <chrono>
#include <thread>

namespace vesmar::Screenshots {

using namespace std::chrono_literals;

std::optional<BuiltInExtractsModelStore::FileStamp> StubExtractsModelStore::modelStamp() const
{
    if (!modelPresent())
        return std::nullopt;
    return FileStamp{BuiltInExtractsModel::fileName, BuiltInExtractsModel::bytes, 1, 1};
}

QFuture<std::expected<void, BuiltInModelFailure>> StubExtractsModelStore::download(Progress progress, CancellationToken token)
{
    return QtConcurrent::run([this, progress = std::move(progress), token]() -> std::expected<void, BuiltInModelFailure> {
        if (progress) {
            progress(ModelDownloadStep{ModelDownloadStep::Fetched{0.4}});
            if (verifies_.load())
                progress(ModelDownloadStep{ModelDownloadStep::Verifying{}});
        }
        while (!token.isCancelled())
            std::this_thread::sleep_for(10ms);
        return std::unexpected(CancellationError{});
    });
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
