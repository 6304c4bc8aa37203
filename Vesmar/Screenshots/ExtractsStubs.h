#pragma once

#include "extracts/BuiltInExtractsModelFiles.h"
#include "extracts/ExtractsLanguageModel.h"

#include <QPromise>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vesmar::Screenshots {

// The built-in extracts model's file as the tour's extracts queue sees it: present unless
// moved to the trash. A download reports 0.4 (then the file check when it verifies) and
// waits until it is cancelled. Nothing touches the disk.
class StubExtractsModelStore final : public BuiltInExtractsModelStore {
public:
    // A file that comes back is another file, with a stamp of its own.
    void setPresent(bool present)
    {
        if (!present_.exchange(present) && present)
            arrivals_.fetch_add(1);
    }
    void setVerifies(bool verifies) { verifies_.store(verifies); }

    bool modelPresent() const override { return present_.load(); }
    std::optional<FileStamp> modelStamp() const override;
    QFuture<std::expected<void, BuiltInModelFailure>> download(Progress progress, CancellationToken token) override;
    std::expected<void, BuiltInModelFailure> removeDownload() override;
    std::expected<void, BuiltInModelFailure> moveToTrash(const files::Trash& trash) override;

private:
    std::atomic_bool present_{true};
    std::atomic_bool verifies_{false};
    std::atomic_uint64_t arrivals_{1};
};

// The language model the tour's extracts queue writes with. It answers every request with
// one text, or fails with the failure a step sets; while held, an answer waits (until
// released or cancelled), so a pass stays at its first writing step. Steps change it from
// the main thread while the writer reads it on its own.
class StubExtractsModel final : public ExtractsLanguageModel {
public:
    struct State {
        QString answer = QStringLiteral("{\"lines\":[]}");
        std::optional<ExtractsModelFailure> failure;
        bool held = false;
        // Whether the queue gets the model at all.
        bool available = true;
    };

    State state() const;
    void change(const std::function<void(State&)>& edit);
    void setAvailable(bool available);
    void setHeld(bool held);
    void setAnswer(const QString& answer);
    void setFailure(std::optional<ExtractsModelFailure> failure);

    QFuture<ExtractsModelResult<std::int64_t>> contextTokens(CancellationToken token) override;
    QFuture<ExtractsModelResult<QString>> answer(const QString& system, const QString& user,
                                                 CancellationToken token) override;
    QFuture<void> unload() override;

    // The queue's model factory: this model for any choice while it is available, else none.
    static std::function<std::shared_ptr<ExtractsLanguageModel>(const ChosenModel&)>
    factory(std::shared_ptr<StubExtractsModel> model);

private:
    struct Waiting {
        std::shared_ptr<QPromise<ExtractsModelResult<QString>>> promise;
        CancellationToken token;
    };
    // Answers the requests that may end now: every one once released, the cancelled ones while held.
    void settle();

    mutable std::mutex mutex_;
    State state_;
    // Held answers wait here, not on pool threads: a pool of one thread (a machine of one core)
    // would never start a second one.
    std::vector<Waiting> waiting_;
    CancellationToken::Listening cancels_ = CancellationToken::onEveryCancel([this] { settle(); });
};

} // namespace vesmar::Screenshots
