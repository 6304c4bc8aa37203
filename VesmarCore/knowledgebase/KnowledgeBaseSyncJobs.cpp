// The pass over the meetings and the jobs it runs for each: upload, poll, attributes.
#include "KnowledgeBaseSync.h"
#include "KnowledgeBaseSyncHelpers.h"

#include "base/Log.h"

namespace vesmar {

// Runs in two halves. The first loop reads each meeting from disk and settles its shown state and
// at most one job, with no co_await in between; the second half runs the queued jobs one at a
// time. With hold set nothing is queued: a meeting that has a job shows the held state, while the
// others show their own.
MainTask<KnowledgeBaseSync::Result<void>> KnowledgeBaseSync::syncMeetings(KnowledgeBase base, std::optional<State> hold)
{
    const QList<MeetingFiles> list = services_.meetings();
    QSet<QString> seen;
    int count = 0;
    QList<std::pair<MeetingFiles, Job>> queue;
    for (const MeetingFiles& files : list) {
        const QString key = stateKey(files);
        // Added before any check, so a meeting that cannot be read still counts as listed in the
        // cleanup after the loop.
        seen.insert(key);
        const auto meeting = readMeeting(files);
        if (!meeting) {
            setState(key, std::nullopt);
            continue;
        }
        const auto copy = KnowledgeBaseCopy::read(*meeting);
        if (!copy || !copy->wanted) {
            setState(key, std::nullopt);
            continue;
        }
        // A copy meant for another base gets no job here, so switching bases does not by itself
        // send a meeting to the new one.
        if (!copy->isOn(base)) {
            turnOffForOtherBase(files, *meeting, *copy, base);
            continue;
        }
        if (copy->fileID)
            ++count;
        // The pending upload is newer than the indexed copy, so its duration wins when it has one.
        std::optional<std::int64_t> duration = copy->duration;
        if (copy->pending && copy->pending->duration)
            duration = copy->pending->duration;
        const auto source = KnowledgeBaseDocument::source(files, services_.me(), duration, services_.unnamedVoice,
                                                          services_.sideLabel, services_.timeZone, services_.readers);

        std::optional<Job> job;
        State state = simple(S::notInBase);
        if (std::holds_alternative<KnowledgeBaseDocument::Unreadable>(source)) {
            state = failedState(simpleFailure(KnowledgeBaseFailure::Simple::meetingUnreadable));
        } else if (std::holds_alternative<KnowledgeBaseDocument::NoTranscript>(source)) {
            // The server already holds the pending file, so it is polled even though no document
            // can be built to compare it with.
            if (copy->pending) {
                job = Poll{std::nullopt};
                state = simple(S::indexing);
            } else {
                state = simple(S::waitingForTranscript);
            }
        } else {
            const auto& d = std::get<KnowledgeBaseDocument>(source);
            // The order of these cases matters. Pending comes first, so a file still being indexed
            // is polled and not uploaded a second time. Next, text that failed to index is not
            // sent again while its hash is the same: failed hash A with document hash A shows the
            // failure, but document hash B falls through to an upload.
            if (copy->pending) {
                job = Poll{d};
                state = simple(S::indexing);
            } else if (copy->failed && copy->failed->hash == d.hash) {
                state = failedState({KnowledgeBaseFailure::Indexing{copy->failed->reason}});
            } else if (!copy->fileID) {
                job = Upload{d};
                state = simple(S::sending);
            } else if (!copy->hash || *copy->hash != d.hash) {
                // The text is compared before the attributes because an upload carries the
                // attributes too. Attributes alone are sent only when the indexed text is current.
                job = Upload{d};
                state = simple(S::notCurrent);
            } else if (!copy->attributesHash || *copy->attributesHash != d.attributesHash) {
                job = Attributes{d};
                state = simple(S::notCurrent);
            } else {
                state = {State::InBase{copy->uploadedAt.value_or(services_.now())}};
            }
            if (job && std::holds_alternative<Upload>(*job) && uploadsHeld(key)) {
                // The last upload of this meeting failed on the server; its failure stays
                // shown until the later run tries again.
                job.reset();
                needsLater_ = true;
                if (const auto present = states_.find(key); present != states_.end() && present->isFailed())
                    state = *present;
            }
        }
        if (!job) {
            setState(key, state);
            continue;
        }
        // The held state wins, then a failure already on show, then the new state. A failure thus
        // stays visible until its job has a result, instead of flickering away at the start of
        // each pass.
        State shown = state;
        if (hold)
            shown = *hold;
        else if (const auto present = states_.find(key); present != states_.end() && present->isFailed())
            shown = *present;
        setState(key, shown);
        if (!hold)
            queue.append({files, *job});
    }
    // keys() returns a list of its own, so setState may change states_ during the loop.
    for (const QString& key : states_.keys()) {
        if (!seen.contains(key))
            setState(key, std::nullopt);
    }
    // Counts meetings with an indexed file on this base, including those whose copy is out of
    // date. pollJob adds one when a first copy is indexed later in the pass.
    setInBaseCount(count);

    for (qsizetype i = 0; i < queue.size(); ++i) {
        // Each job suspends, and the base can change meanwhile, so it is checked again before the
        // next job starts.
        if (!isCurrent(base))
            co_return failWith(BaseChanged{});
        const auto result = co_await runJob(queue[i].second, queue[i].first, base);
        if (!result) {
            // A stop concerns the whole queue, so the meeting that met it and those after it get
            // the same state. With five jobs and a stop at i = 2, jobs 2, 3 and 4 are marked,
            // while 0 and 1 keep their results.
            if (const auto* stop = std::get_if<Stop>(&result.error())) {
                const State marked = stop->failure ? failedState(*stop->failure) : simple(S::waitingForOfflineMode);
                for (qsizetype j = i; j < queue.size(); ++j)
                    setState(stateKey(queue[j].first), marked);
            }
            co_return std::unexpected(result.error());
        }
    }
    co_return Result<void>{};
}

// Sorts a job's errors into two kinds. Stop and BaseChanged go back to syncMeetings and end the
// pass; an error that concerns this meeting alone becomes its failed state and returns success, so
// the queue goes on.
MainTask<KnowledgeBaseSync::Result<void>> KnowledgeBaseSync::runJob(Job job, MeetingFiles files, KnowledgeBase base)
{
    const QString key = stateKey(files);
    Result<void> result;
    if (auto* upload = std::get_if<Upload>(&job))
        result = co_await uploadJob(upload->document, files, base, true);
    else if (auto* poll = std::get_if<Poll>(&job))
        result = co_await pollJob(files, poll->document, base, true);
    else
        result = co_await attributesJob(std::get<Attributes>(job).document, files, base);
    if (result)
        co_return result;
    const Error& error = result.error();
    if (std::holds_alternative<Stop>(error) || std::holds_alternative<BaseChanged>(error))
        co_return result;
    if (const auto* failure = std::get_if<KnowledgeBaseFailure>(&error)) {
        setState(key, failedState(*failure));
        co_return Result<void>{};
    }
    // An error with no failure to show ends the pass as a bare Stop, which syncMeetings turns into
    // waitingForOfflineMode.
    const auto failure = knowledgeBaseFailure(error);
    if (!failure)
        co_return failWith(Stop{});
    // Set before the stop check, so the meeting shows its failure whether or not the pass ends; a
    // Stop passes the same failure on to the rest of the queue.
    setState(key, failedState(*failure));
    if (stopsPass(error))
        co_return failWith(Stop{failure});
    co_return Result<void>{};
}

// Hands the files of the copy to the removal list and clears them from the meeting's record. The
// list is filled before the record is written, so the file IDs are not lost between the two steps.
void KnowledgeBaseSync::turnOffForOtherBase(const MeetingFiles& files, const QJsonObject& meeting,
                                            const KnowledgeBaseCopy& copy, const KnowledgeBase& base)
{
    const auto placed = copy.removals(removalTitle(meeting, files), services_.now(), base);
    const auto entries = placed.value_or(QList<KnowledgeBaseRemovals::Entry>{});
    removals_.add(entries);
    // Files that cannot be placed stay named by the record, never forgotten.
    KnowledgeBaseCopy off = copy.cleared(std::nullopt);
    // Only wanted changes here, which is enough for syncMeetings to skip the meeting on the next
    // pass.
    if (!placed) {
        off = copy;
        off.wanted = false;
    }
    // The record on disk still names the files and still wants the copy, so the entries are taken
    // back and the next pass can try again.
    if (!writeCopy(files, off))
        removals_.remove(entries);
    setState(stateKey(files), std::nullopt);
    qCInfo(coreLog, "A meeting meant for another knowledge base was turned off");
}

// --- the jobs

MainTask<KnowledgeBaseSync::Result<void>> KnowledgeBaseSync::uploadJob(KnowledgeBaseDocument d, MeetingFiles files,
                                                                       KnowledgeBase base, bool mayUploadAgain)
{
    // Uploads the file, attaches it to the store, writes it to the record as pending and then
    // polls it. The record is read again after each network step, because the meeting may change
    // while the job is suspended.
    const QString key = stateKey(files);
    {
        // This read only picks the label: notCurrent when an older copy is in the base, sending
        // for a first one.
        const auto meeting = readMeeting(files);
        const auto copy = meeting ? KnowledgeBaseCopy::read(*meeting) : std::nullopt;
        setState(key, simple(copy && copy->fileID ? S::notCurrent : S::sending));
    }
    const auto serverKey = baseKey(base);
    KB_TRY(serverKey);
    const auto uploaded = co_await resultOf(connection_->uploadFile(d.fileName, d.text, base.address, *serverKey), this);
    if (!uploaded)
        co_return std::unexpected(errorOf(uploaded.error()));
    const QString id = *uploaded;
    const KnowledgeBaseRemovals::Entry entry{base.addressText(), base.storeID, id, d.title.value_or(files.stem()),
                                             services_.now()};
    // From here until the record names the file, the removal list is the only place that does.
    // Each early return before the entry is taken out leaves it listed, so the uploaded file can
    // still be removed from the server.
    removals_.add({entry});

    if (!currentCopy(files, base)) {
        again_ = true;
        co_return Result<void>{};
    }
    const auto attached =
        co_await resultOf(connection_->attachFile(id, d.attributes, base.storeID, base.address, *serverKey), this);
    // The hold makes syncMeetings drop further upload jobs for this meeting while it lasts, so a
    // repeated pass does not upload the same file again and again.
    if (!attached) {
        again_ = true;
        holdUploads(key);
        co_return std::unexpected(errorOf(attached.error()));
    }
    // Read anew so that the write below builds on the present record and not on one from before
    // the attach.
    auto current = currentCopy(files, base);
    if (!current) {
        again_ = true;
        co_return Result<void>{};
    }
    // The hashes are those of the document that was sent, which lets pollJob notice later edits.
    // fileID is untouched, so the older copy stays on record until the new one is indexed.
    current->pending = KnowledgeBaseCopy::Pending{id, d.hash, d.attributesHash, d.duration};
    current->failed.reset();
    if (const auto written = writeCopy(files, *current); !written) {
        again_ = true;
        holdUploads(key);
        co_return failWith(written.error());
    }
    // Must come after the successful write: the record now names the file, so it no longer belongs
    // among the removals.
    uploadsHeldUntil_.remove(key);
    removals_.remove({entry});
    setState(key, simple(S::indexing));
    co_return co_await pollJob(files, d, base, mayUploadAgain);
}

MainTask<KnowledgeBaseSync::Result<void>> KnowledgeBaseSync::pollJob(MeetingFiles files,
                                                                     std::optional<KnowledgeBaseDocument> d,
                                                                     KnowledgeBase base, bool mayUploadAgain)
{
    // Asks for the status of the pending file until the server gives a final answer or the
    // attempts run out. An answer counts only if the record still has the same pending upload as
    // when the question was sent.
    const QString key = stateKey(files);
    const auto serverKey = baseKey(base);
    KB_TRY(serverKey);
    // Counts status requests. With pollAttempts at 3 there are three requests and two pauses; then
    // the pending entry stays in the record for a later sync.
    int attempt = 1;
    auto current = currentCopy(files, base);
    if (!current || !current->pending)
        co_return Result<void>{};
    KnowledgeBaseCopy::Pending polled = *current->pending;
    const QString title = d && d->title ? *d->title : files.stem();

    for (;;) {
        const auto status =
            co_await resultOf(connection_->fileStatus(polled.fileID, base.storeID, base.address, *serverKey), this);
        if (!status)
            co_return std::unexpected(errorOf(status.error()));
        current = currentCopy(files, base);
        if (!current || current->pending != polled)
            co_return Result<void>{};

        if (status->is(KnowledgeBaseFileStatus::Simple::indexing)) {
            if (attempt >= services_.pollAttempts) {
                setState(key, simple(S::indexing));
                needsLater_ = true;
                co_return Result<void>{};
            }
            co_await pause(services_.pollInterval, this);
            current = currentCopy(files, base);
            if (!current || !current->pending)
                co_return Result<void>{};
            // Another upload may have become pending during the pause; it is followed from here,
            // with the attempts already used still counted.
            polled = *current->pending;
            ++attempt;
            continue;
        }

        // The record can name both an indexed and a pending file, so its removals are narrowed to
        // one ID. The lambda reads current by reference and must be called before fileID or
        // pending is changed, or the old file would no longer be found.
        const auto entriesOf = [&](const QString& fileID) {
            QList<KnowledgeBaseRemovals::Entry> found;
            for (const auto& entry : current->removals(title, services_.now(), base).value_or(
                     QList<KnowledgeBaseRemovals::Entry>{})) {
                if (entry.fileID == fileID)
                    found.append(entry);
            }
            return found;
        };

        if (status->is(KnowledgeBaseFileStatus::Simple::completed)) {
            const auto olds = current->fileID ? entriesOf(*current->fileID) : QList<KnowledgeBaseRemovals::Entry>{};
            // The replaced copy is listed for removal before the record forgets it, and taken off
            // again if the write fails, since the record on disk then still names it.
            removals_.add(olds);
            const bool wasInBase = current->fileID.has_value();
            current->fileID = polled.fileID;
            current->hash = polled.hash;
            current->attributesHash = polled.attributesHash;
            current->duration = polled.duration;
            current->uploadedAt = services_.now();
            current->pending.reset();
            current->failed.reset();
            if (const auto written = writeCopy(files, *current); !written) {
                removals_.remove(olds);
                co_return failWith(written.error());
            }
            setState(key, State{State::InBase{*current->uploadedAt}});
            // A replaced copy does not change the count: a first copy takes it from 4 to 5, a
            // newer version of it leaves it at 5.
            if (!wasInBase)
                setInBaseCount(inBaseCount_ + 1);
            if (!olds.isEmpty())
                again_ = true;
            qCInfo(coreLog, "A meeting's copy is indexed in the knowledge base");
            // The polled file may come from an earlier sync and be older than the present
            // document, which then needs another upload or an attribute update.
            if (d && (d->hash != polled.hash || d->attributesHash != polled.attributesHash))
                again_ = true;
            co_return Result<void>{};
        }

        if (status->is(KnowledgeBaseFileStatus::Simple::missing)) {
            const auto gone = entriesOf(polled.fileID);
            removals_.add(gone);
            current->pending.reset();
            KB_TRY(writeCopy(files, *current));
            setState(key, simple(current->fileID ? S::notCurrent : S::sending));
            // The same text is uploaded again at once, but only one time: the second uploadJob
            // gets false and hands it on, so if that file goes missing too, the work is left for
            // later and the two jobs do not call each other endlessly.
            if (d && d->hash == polled.hash) {
                if (mayUploadAgain)
                    co_return co_await uploadJob(*d, files, base, false);
                needsLater_ = true;
            } else if (d) {
                again_ = true;
            } else {
                needsLater_ = true;
            }
            co_return Result<void>{};
        }

        // Failed or cancelled.
        std::optional<QString> reason;
        // Only a failed status carries a message; for the others the reason stays empty.
        if (const auto* failed = std::get_if<KnowledgeBaseFileStatus::Failed>(&status->value))
            reason = failed->message;
        const auto gone = entriesOf(polled.fileID);
        removals_.add(gone);
        current->pending.reset();
        // The hash is what keeps syncMeetings from sending the same text again; edited text has
        // another hash and is uploaded. An earlier fileID stays in place.
        current->failed = KnowledgeBaseCopy::Failed{polled.hash, reason};
        KB_TRY(writeCopy(files, *current));
        setState(key, failedState({KnowledgeBaseFailure::Indexing{reason}}));
        again_ = true;
        qCWarning(coreLog, "The knowledge base did not index a meeting's copy; the copy before it stays");
        co_return Result<void>{};
    }
}

// Sends new attributes for the file already in the base, without uploading or polling. The file ID
// is remembered across the request, so the new hash is recorded only if the record still names
// that file.
MainTask<KnowledgeBaseSync::Result<void>> KnowledgeBaseSync::attributesJob(KnowledgeBaseDocument d, MeetingFiles files,
                                                                           KnowledgeBase base)
{
    const QString key = stateKey(files);
    auto current = currentCopy(files, base);
    if (!current || !current->fileID)
        co_return Result<void>{};
    const QString id = *current->fileID;
    const auto serverKey = baseKey(base);
    KB_TRY(serverKey);
    const auto updated =
        co_await resultOf(connection_->updateAttributes(d.attributes, id, base.storeID, base.address, *serverKey), this);
    if (!updated) {
        const Error error = errorOf(updated.error());
        const auto* server = std::get_if<ModelServerError>(&error);
        const auto* status = server ? std::get_if<ModelServerError::Status>(&server->value) : nullptr;
        // A conflict is not shown as a failure. attributesHash stays as it was, so a later pass
        // finds the same difference and queues this job again.
        if (status && status->code == 409) {
            qCInfo(coreLog, "The knowledge base indexes a file; its attributes are updated in a later sync");
            setState(key, simple(S::notCurrent));
            co_return Result<void>{};
        }
        co_return std::unexpected(error);
    }
    current = currentCopy(files, base);
    if (current && current->fileID == id) {
        current->attributesHash = d.attributesHash;
        KB_TRY(writeCopy(files, *current));
        setState(key, State{State::InBase{current->uploadedAt.value_or(services_.now())}});
    }
    co_return Result<void>{};
}

} // namespace vesmar
