#include "finalpass/FinalPassJournal.h"

#include "audio/MeetingAudio.h"
#include "base/Files.h"
#include "base/Log.h"
#include "meetings/MeetingJSON.h"
#include "meetings/MeetingRename.h"

#include <QLocale>
#include <QStandardPaths>
#include <QTimeZone>

#include <cmath>
#include <limits>

namespace vesmar {

namespace {

const QDateTime& referenceDate()
{
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}

QDateTime farFuture()
{
    return QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC);
}

QDateTime farPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

} // namespace

QString FinalPassJournal::standardPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Vesmar/final-transcripts-pending.json");
}

std::expected<RecordingJournal::Decoded, PosixError> FinalPassJournal::readOrMoveAside() const
{
    auto read = list.decodeOrMoveAside([this]() -> std::expected<void, PosixError> {
        // Without the mark on disk the damaged list is all that still says a pass was kept here.
        if (markDamaged())
            return {};
        qCWarning(coreLog, "The mark of a damaged list of final passes cannot be written; the list stays where it is");
        return std::unexpected(PosixError{EIO});
    });
    if (read && read->movedAside)
        qCWarning(coreLog, "final-transcripts-pending.json did not decode; it was moved aside and a new list starts");
    return read;
}

std::expected<void, PosixError> FinalPassJournal::add(const FinalPassJob& job) const
{
    if (auto read = readOrMoveAside(); !read)
        return std::unexpected(read.error());
    RecordingJournal::Entry entry =
        RecordingJournal::Entry::of(job.files(), job.startedAt(), transcriptLanguage::code(job.language()), std::nullopt, std::nullopt);
    if (job.keptOnThisMac())
        entry.keepOnThisMac = true;
    return list.add(entry);
}

std::optional<QDateTime> FinalPassJournal::damagedAt() const
{
    if (!defaults)
        return std::nullopt;
    const auto text = defaults->stringForKey(damagedAtKey);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double seconds = text->toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || text->isEmpty() || text->front().isSpace() || text->back().isSpace()) {
        qCWarning(coreLog, "The time the list of final passes was damaged does not read; every pass not kept asks first");
        return farFuture();
    }
    return referenceDate().addMSecs(qint64(std::llround(seconds * 1000.0)));
}

bool FinalPassJournal::markDamaged() const
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (!defaults)
        return true;
    const QDateTime stored = damagedAt().value_or(farPast());
    if (stored < now) {
        const double seconds = double(referenceDate().msecsTo(now)) / 1000.0;
        defaults->setString(damagedAtKey, QString::number(seconds, 'g', QLocale::FloatingPointShortest));
    }
    // On disk before the damaged list leaves its name: a kill after the move found neither the
    // list nor the mark, and a pass the person had kept here went to a server unasked.
    return defaults->sync();
}

RecordingJournal::Change FinalPassJournal::removeMeeting(const MeetingFiles& files)
{
    return [files](QList<RecordingJournal::Entry>& entries) {
        entries.removeIf([&](const RecordingJournal::Entry& e) { return e.belongsTo(files); });
    };
}

RecordingJournal::Change FinalPassJournal::markRename(const MeetingFiles& from, const MeetingFiles& to)
{
    return [from, to](QList<RecordingJournal::Entry>& entries) {
        for (RecordingJournal::Entry& e : entries) {
            if (e.belongsTo(from)) {
                e.stem = from.stem();
                e.renamingTo = to.stem();
            }
        }
    };
}

RecordingJournal::Change FinalPassJournal::unmarkRename(const MeetingFiles& files)
{
    return [files](QList<RecordingJournal::Entry>& entries) {
        const QString folder = RecordingJournal::folderText(files.folder());
        for (RecordingJournal::Entry& e : entries) {
            if (e.stem == files.stem() && e.folder == folder)
                e.renamingTo.reset();
        }
    };
}

RecordingJournal::Change FinalPassJournal::moveEntries(const MeetingFiles& from, const MeetingFiles& to)
{
    return [from, to](QList<RecordingJournal::Entry>& entries) {
        for (RecordingJournal::Entry& e : entries) {
            if (e.belongsTo(from)) {
                e.folder = RecordingJournal::folderText(to.folder());
                e.stem = to.stem();
                e.renamingTo.reset();
            }
        }
    };
}

bool FinalPassJournal::renameUnfinished(const RecordingJournal::Entry& entry)
{
    const auto object = MeetingJSON::read(MeetingFiles(entry.folder, entry.stem).json());
    if (!object)
        return false;
    const auto pending = MeetingJSON::pendingStem(*object);
    return pending && pending->from == entry.stem;
}

std::expected<FinalPassJournal::Reconciled, PosixError> FinalPassJournal::reconcile(const Choice& choice) const
{
    const auto update = [&](const RecordingJournal::Change& change) {
        if (auto updated = list.update(change); !updated)
            qCWarning(coreLog, "Cannot update the final passes listed: %s", qPrintable(errorLogText(updated.error())));
    };

    auto first = readOrMoveAside();
    if (!first)
        return std::unexpected(first.error());
    for (const RecordingJournal::Entry& entry : first->entries) {
        const MeetingFiles files = entry.files();
        const auto object = MeetingJSON::read(files.json());
        if (!object || !entry.renamingTo)
            continue;
        const auto pending = MeetingJSON::pendingStem(*object);
        if (!pending || pending->from != entry.stem)
            continue;
        if (files::exists(MeetingFiles(entry.folder, *entry.renamingTo).json())) {
            qCInfo(coreLog, "A listed final pass drops a rename target another meeting holds");
            update(unmarkRename(files));
        }
    }

    auto second = readOrMoveAside();
    if (!second)
        return std::unexpected(second.error());
    Reconciled result{{}, first->movedAside};
    for (const RecordingJournal::Entry& entry : second->entries) {
        const MeetingFiles own = entry.files();
        if (!files::exists(entry.folder))
            continue;
        if (renameUnfinished(entry)) {
            qCInfo(coreLog, "A listed final pass waits until its meeting's rename is finished");
            continue;
        }
        MeetingFiles chosen = own;
        if (!MeetingAudio::mainTrack(own) && entry.renamingTo) {
            const MeetingFiles target(entry.folder, *entry.renamingTo);
            if (MeetingAudio::mainTrack(target))
                chosen = target;
        }
        const auto language = transcriptLanguage::fromCode(entry.language);
        const char* dropped = nullptr;
        if (files::exists(chosen.transcript()))
            dropped = "transcriptExists";
        else if (!MeetingAudio::mainTrack(chosen))
            dropped = "audioMissing";
        else if (!language)
            dropped = "unknownLanguage";
        if (dropped) {
            qCInfo(coreLog, "A listed final pass is dropped: %s", dropped);
            update(removeMeeting(own));
            continue;
        }
        if (entry.renamingTo) {
            qCInfo(coreLog, "A listed final pass follows its rename: moved %d", int(!chosen.sameMeeting(own)));
            update(moveEntries(own, chosen));
        }
        const bool kept = entry.keepOnThisMac.value_or(false);
        result.jobs.append(FinalPassJob(chosen, entry.startedAt, *language, choice(*language), kept));
    }
    return result;
}

QList<FinalPassJob> FinalPassJournal::pendingJobs(const Choice& choice) const
{
    auto reconciled = reconcile(choice);
    if (!reconciled) {
        qCWarning(coreLog, "Cannot read final-transcripts-pending.json: %s", qPrintable(errorLogText(reconciled.error())));
        return {};
    }
    return std::move(reconciled->jobs);
}

QList<FinalPassJob> FinalPassJournal::pendingJobs(FinalModel model) const
{
    return pendingJobs([model](TranscriptLanguage) { return FinalChoice{model, std::nullopt}; });
}

} // namespace vesmar
