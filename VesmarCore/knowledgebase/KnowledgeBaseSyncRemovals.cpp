// Removing the copies the user asked to remove from the base, and disconnecting once none is left.
#include "KnowledgeBaseSync.h"
#include "KnowledgeBaseSyncHelpers.h"

#include "base/ErrorLog.h"
#include "base/Log.h"

namespace vesmar {

// Takes each listed file out of the store and then deletes the file itself. An entry leaves the
// list only when both steps succeed; otherwise it stays for a later attempt.
MainTask<KnowledgeBaseSync::Result<void>> KnowledgeBaseSync::removeListedCopies(KnowledgeBase base)
{
    // A list of its own, so removing entries from removals_ does not disturb the loop.
    const QList<KnowledgeBaseRemovals::Entry> entries = removals_.entriesForBase(base);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        if (!isCurrent(base))
            co_return failWith(BaseChanged{});
        Result<void> step;
        const auto key = baseKey(base);
        if (!key) {
            step = std::unexpected(key.error());
        } else {
            const auto removed =
                co_await resultOf(connection_->removeFile(entry.fileID, entry.storeID, base.address, *key), this);
            if (!removed) {
                // The base may have changed during the first request, so the file is not deleted
                // until this is checked.
                step = std::unexpected(errorOf(removed.error()));
            } else if (!isCurrent(base)) {
                step = failWith(BaseChanged{});
            } else {
                const auto deleted = co_await resultOf(connection_->deleteFile(entry.fileID, base.address, *key), this);
                if (!deleted)
                    step = std::unexpected(errorOf(deleted.error()));
            }
        }
        if (step) {
            removals_.remove({entry});
            setRemovalFailure(entry.id(), std::nullopt);
            qCInfo(coreLog, "A copy was removed from the knowledge base");
            continue;
        }
        const Error& error = step.error();
        if (std::holds_alternative<BaseChanged>(error))
            co_return std::unexpected(error);
        const auto failure = knowledgeBaseFailure(error);
        if (!failure)
            co_return failWith(Stop{});
        setRemovalFailure(entry.id(), failure);
        // An error that stops the pass would meet the other entries too, so they get the same
        // failure. With five entries and a stop at i = 1, entry 1 is marked above and 2 to 4 here.
        // Other errors mark one entry and the loop goes on.
        if (stopsPass(error)) {
            for (qsizetype j = i + 1; j < entries.size(); ++j)
                setRemovalFailure(entries[j].id(), failure);
            co_return failWith(Stop{failure});
        }
    }
    co_return Result<void>{};
}

// The meeting states go at once, but the key is kept while removals for this base remain, because
// removeListedCopies needs it to reach the server.
void KnowledgeBaseSync::disconnectIfDone(const KnowledgeBase& base)
{
    clearStates();
    setInBaseCount(0);
    if (!removals_.entriesForBase(base).isEmpty())
        return;
    // After a partial read an empty list does not prove that no copy is left, so the key is kept.
    if (removals_.incomplete()) {
        qCWarning(coreLog, "The knowledge base stays connected: its list of removals did not read in full");
        setDisconnectProblem(KnowledgeBaseDisconnectProblem::removalsIncomplete);
        return;
    }
    const auto disconnected = settings_.disconnectKnowledgeBase(*keys_);
    if (!disconnected) {
        qCWarning(coreLog, "The knowledge base's key could not be removed: %s",
                  qUtf8Printable(errorLogText(disconnected.error())));
        setDisconnectProblem(KnowledgeBaseDisconnectProblem::keyNotRemoved);
        return;
    }
    setDisconnectProblem(std::nullopt);
}

} // namespace vesmar
