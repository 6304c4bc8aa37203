#pragma once

#include "network/ModelServerConnection.h"
#include "network/OllamaConnection.h"

#include <mutex>
#include <optional>

namespace vesmar::Screenshots {

// The model servers of the tour: nothing leaves the machine. A listing is empty at once; a
// transcription is counted and fails with the failure a step set, else gives no segments.
class StubServerConnection final : public ModelServerConnection {
public:
    struct State {
        std::optional<ModelServerError> failure;
        int calls = 0;
    };
    State state() const;
    void setFailure(std::optional<ModelServerError> failure);

    QFuture<ModelServerResult<QStringList>> listModels(const QUrl& address, const std::optional<QString>& key,
                                                       CancellationToken token = {}) const override;
    QFuture<TranscriptionResult<QList<Segment>>> transcribe(const QString& recording, TranscriptLanguage language,
                                                            const ServerTarget& target,
                                                            CancellationToken token = {}) const override;

private:
    mutable std::mutex mutex_;
    mutable State state_;
};

// This computer's Ollama in the tour: nothing is installed. Every call is counted; a
// detection finds no Ollama, a pull ends at once without progress.
class StubOllama final : public OllamaService {
public:
    int count() const;

    QFuture<OllamaDetection> detect() const override;
    QFuture<std::expected<void, OllamaPullFailure>> pull(const QString& name, OllamaProgressCallback progress,
                                                         CancellationToken token = {}) const override;

private:
    mutable std::mutex mutex_;
    mutable int count_ = 0;
};

} // namespace vesmar::Screenshots
