#pragma once

#include "extracts/BuiltInExtractsModelFiles.h"

#include <atomic>

namespace vesmar::Screenshots {

// The built-in extracts model's file as the tour's extracts queue sees it: present unless
// moved to the trash; a download puts it back at once. Nothing touches the disk.
class StubExtractsModelStore final : public BuiltInExtractsModelStore {
public:
    void setPresent(bool present) { present_.store(present); }

    bool modelPresent() const override { return present_.load(); }
    std::optional<FileStamp> modelStamp() const override;
    QFuture<std::expected<void, BuiltInModelFailure>> download(Progress progress, CancellationToken token) override;
    std::expected<void, BuiltInModelFailure> removeDownload() override;
    std::expected<void, BuiltInModelFailure> moveToTrash(const ModelTrash::TrashOperation& trash) override;

private:
    std::atomic_bool present_{true};
};

} // namespace vesmar::Screenshots
