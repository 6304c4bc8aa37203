/*
 * Plays the knowledge-base server without any network: requests are answered at once with made-up
 * data, in futures that are already complete. Two switches, guarded by a mutex together with the
 * upload count, make uploads or removals fail as unreachable. The demo addresses, key and stores
 * live here too, so the steps and the connection agree on them.
 */
#include "Screenshots/KnowledgeBaseStubs.h"
#include "base/Tasks.h"

namespace vesmar::Screenshots {

namespace {

// Callers name T themselves, because it cannot be deduced from a plain value or from an unexpected
// error; the argument then converts to the right result type.
template <class T>
QFuture<ModelServerResult<T>> answer(ModelServerResult<T> result)
{
    return readyFuture(std::move(result));
}

// Returned as a bare unexpected, which converts to a result of any value type, so uploads and
// removals share one failure.
std::unexpected<ModelServerFailure> madeUpFailure()
{
    return std::unexpected(ModelServerFailure(ModelServerError::unreachable(QStringLiteral("made up"))));
}

} // namespace

VectorStoreList demoKnowledgeBaseStores()
{
    // The first store has the same id and name as the one connectBase connects to.
    return {{{QStringLiteral("vs_meetings"), QStringLiteral("Spotkania zespołu"), 12},
             {QStringLiteral("vs_docs"), QStringLiteral("Dokumentacja projektu"), 40}},
            false};
}

QUrl officeKnowledgeBaseAddress()
{
    // Built once, on the first call; callers get a copy.
    static const QUrl address(QStringLiteral("https://wiedza.biuro-nowak.example"));
    return address;
}

QUrl archiveKnowledgeBaseAddress()
{
    static const QUrl address(QStringLiteral("https://archiwum.biuro-nowak.example"));
    return address;
}

QString demoKnowledgeBaseKey()
{
    return QStringLiteral("sample-code");
}

StubKnowledgeBaseConnection::State StubKnowledgeBaseConnection::state() const
{
    // Copies the whole state under the lock, so the switches and the count belong to the same
    // moment.
    std::lock_guard lock(mutex_);
    return state_;
}

void StubKnowledgeBaseConnection::setUploadFails(bool fails)
{
    std::lock_guard lock(mutex_);
    state_.uploadFails = fails;
}

void StubKnowledgeBaseConnection::setRemovalFails(bool fails)
{
    std::lock_guard lock(mutex_);
    state_.removalFails = fails;
}

QFuture<ModelServerResult<VectorStoreList>> StubKnowledgeBaseConnection::listStores(const QUrl&, const Key&) const
{
    return answer<VectorStoreList>(demoKnowledgeBaseStores());
}

// Every call gives the id "vs_new" and the new store is not remembered, so the demo list stays the
// same.
QFuture<ModelServerResult<VectorStore>> StubKnowledgeBaseConnection::createStore(const QString& name, const QUrl&,
                                                                                 const Key&) const
{
    return answer<VectorStore>(VectorStore{QStringLiteral("vs_new"), name, 0});
}

QFuture<ModelServerResult<VectorStore>> StubKnowledgeBaseConnection::store(const QString& storeID, const QUrl&,
                                                                           const Key&) const
{
    // The loop names a member of the temporary list directly, which keeps that list alive until
    // the loop ends.
    for (const VectorStore& demo : demoKnowledgeBaseStores().stores)
        if (demo.id == storeID)
            return answer<VectorStore>(demo);
    // An unknown id is no error: it comes back with an empty name and no count.
    return answer<VectorStore>(VectorStore{storeID, QString(), std::nullopt});
}

QFuture<ModelServerResult<QString>> StubKnowledgeBaseConnection::uploadFile(const QString&, const QString&,
                                                                            const QUrl&, const Key&) const
{
    int number = 0;
    {
        std::lock_guard lock(mutex_);
        // The switch and the count are handled under one lock. A failed upload does not raise the
        // count, so the first one to succeed after any failures is "file-1", and parallel uploads
        // get different numbers.
        if (state_.uploadFails)
            return answer<QString>(madeUpFailure());
        number = ++state_.uploaded;
    }
    return answer<QString>(QStringLiteral("file-") + QString::number(number));
}

QFuture<ModelServerResult<void>> StubKnowledgeBaseConnection::attachFile(const QString&, const KnowledgeBaseAttributes&,
                                                                         const QString&, const QUrl&, const Key&) const
{
    return answer<void>({});
}

QFuture<ModelServerResult<KnowledgeBaseFileStatus>> StubKnowledgeBaseConnection::fileStatus(const QString&,
                                                                                            const QString&,
                                                                                            const QUrl&,
                                                                                            const Key&) const
{
    // Completed at the first question, so a caller that polls for the indexing has nothing to wait
    // for.
    return answer<KnowledgeBaseFileStatus>(KnowledgeBaseFileStatus::completed());
}

QFuture<ModelServerResult<void>> StubKnowledgeBaseConnection::updateAttributes(const KnowledgeBaseAttributes&,
                                                                               const QString&, const QString&,
                                                                               const QUrl&, const Key&) const
{
    return answer<void>({});
}

// The common answer of removeFile and deleteFile, so a single switch makes both fail.
QFuture<ModelServerResult<void>> StubKnowledgeBaseConnection::removal() const
{
    std::lock_guard lock(mutex_);
    if (state_.removalFails)
        return answer<void>(madeUpFailure());
    return answer<void>({});
}

QFuture<ModelServerResult<void>> StubKnowledgeBaseConnection::removeFile(const QString&, const QString&, const QUrl&,
                                                                         const Key&) const
{
    return removal();
}

// The file id is not looked at, so files that were never uploaded here, such as "file-old", get
// the same answer.
QFuture<ModelServerResult<void>> StubKnowledgeBaseConnection::deleteFile(const QString&, const QUrl&,
                                                                         const Key&) const
{
    return removal();
}

} // namespace vesmar::Screenshots
