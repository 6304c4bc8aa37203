#pragma once

#include "extracts/BuiltInExtractsModelFiles.h"

#include <atomic>

namespace vesmar::Screenshots {

// The built-in extracts model's file as the tour's extracts queue sees it: present unless
// moved to the trash. A download reports 0.4 (then the file check when it verifies) and
// waits until it is cancelled. Nothing touches the disk.
class StubExtractsModelStore final : public BuiltInExtractsModelStore {
public:
    void setPresent(bool present) { present_.store(present); }
    void setVerifies(bool verifies) { verifies_.store(verifies); }

    bool modelPresent() const override { return present_.load(); }
    std::optional<FileStamp> modelStamp() const override;
    QFuture<std::expected<void, BuiltInModelFailure>> download(Progress progress, CancellationToken token) override;
    std::expected<void, BuiltInModelFailure> removeDownload() override;
    std::expected<void, BuiltInModelFailure> moveToTrash(const ModelTrash::TrashOperation& trash) override;

private:
    std::atomic_bool present_{true};
    std::atomic_bool verifies_{false};
};

} // namespace vesmar::Screenshots
