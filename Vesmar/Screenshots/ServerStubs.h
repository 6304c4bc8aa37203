#pragma once

#include "network/ModelServerConnection.h"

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
    QFuture<ModelServerResult<QList<Segment>>> transcribe(const QString& recording, TranscriptLanguage language,
                                                          const ServerTarget& target,
                                                          CancellationToken token = {}) const override;

private:
    mutable std::mutex mutex_;
    mutable State state_;
};

} // namespace vesmar::Screenshots
