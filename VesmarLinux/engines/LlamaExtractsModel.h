#pragma once

#include "base/Tasks.h"
#include "extracts/ExtractRecords.h"
#include "extracts/ExtractsLanguageModel.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace vesmar {

// The built-in extracts model: one GGUF file with a pinned digest, run by our GGUF runner
// on one serial worker. The file is opened on first use and kept until unload(); every answer
// starts from a cleared context and samples with a fixed chain (top-k 20, top-p 0.8,
// temperature 0.2, seed 1).
class LlamaExtractsModel final : public ExtractsLanguageModel {
public:
    static constexpr std::int64_t maxContextTokens = 32768;
    static constexpr std::int64_t maxBatchTokens = 2048;
    static constexpr std::int64_t answerTokenLimit = 4096;

    // threads 0: every core. Touches neither the file nor the runner.
    explicit LlamaExtractsModel(QString file, QString sha256, int threads = 0);
    ~LlamaExtractsModel() override;

    QFuture<ExtractsModelResult<std::int64_t>> contextTokens(CancellationToken token = {}) override;
    QFuture<ExtractsModelResult<QString>> answer(const QString& system, const QString& user,
                                                 CancellationToken token = {}) override;
    QFuture<void> unload() override;

    // The statistics of the last answer that succeeded; none while one runs or after a failure.
    std::optional<ExtractsModelRun> lastRun() const;

    const QString& file() const { return file_; }

private:
    struct Loaded;
    ExtractsModelResult<std::shared_ptr<Loaded>> load(const CancellationToken& token);
    ExtractsModelResult<std::pair<QString, ExtractsModelRun>> generate(Loaded& loaded, const QString& system,
                                                                       const QString& user,
                                                                       const CancellationToken& token);

    QString file_;
    QString sha256_;
    int threads_;
    mutable std::mutex stateMutex_;
    std::shared_ptr<Loaded> state_;
    mutable std::mutex runMutex_;
    std::optional<ExtractsModelRun> lastRun_;
    SerialExecutor worker_; // last: it finishes its queue before the rest goes
};

} // namespace vesmar
