#pragma once

#include "base/Tasks.h"
#include "finalpass/FinalModelStore.h"

#include <QFuture>

#include <set>

namespace vesmar::test {

// A model store that has the models it is told to have and downloads at once.
class StubModels final : public FinalModelStore {
public:
    std::set<FinalModel> present{FinalModel::largeV3, FinalModel::turbo};
    bool isDownloaded(FinalModel model) const override { return present.contains(model); }
    QFuture<std::expected<void, FinalModelStoreFailure>> download(FinalModel, Progress, CancellationToken) override
    {
        return readyFuture(std::expected<void, FinalModelStoreFailure>());
    }
    std::expected<void, FinalModelStoreFailure> removeDownload(FinalModel, bool) override { return {}; }
    bool requiresMarker() const override { return true; }
    std::expected<void, FinalModelStoreFailure> moveToTrash(FinalModel, const files::Trash&) override
    {
        return {};
    }
};

} // namespace vesmar::test
