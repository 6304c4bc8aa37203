#include "pages/shared/DeleteMeetingsSheet.h"

#include "pages/shared/NoticeItems.h"

#include "meetings/MeetingDeletion.h"
#include "settings/AppSettings.h"
#include "texts/Formats.h"
#include "texts/SpaceMessages.h"
#include "texts/Texts.h"

#include <QFileInfo>
#include <QPointer>
#include <QVariantMap>

namespace vesmar {

namespace {

using Work = RecordingsModel::Work;
using Reason = RecordingsModel::DeletionOutcome::Reason;

QString text(const char* key)
{
    return localizedText(QString::fromLatin1(key));
}

QString workSymbol(Work work)
{
    switch (work) {
    case Work::finalPass: return QStringLiteral("text.badge.checkmark");
    case Work::speakers: return QStringLiteral("person.2.wave.2");
    case Work::extracts: return QStringLiteral("list.bullet.rectangle");
    case Work::compression: return QStringLiteral("arrow.down.right.and.arrow.up.left");
    }
    return {};
}

} // namespace

DeletionTarget DeletionTarget::make(const MeetingFiles& files, const QString& name, const RecordingsModel& recordings)
{
    DeletionTarget target{files, name, std::nullopt, 0, recordings.runningWork(files)};
    if (const auto plan = MeetingDeletion::plan(files)) {
        target.fileCount = plan->files.size();
        target.bytes = plan->bytes;
    }
    return target;
}

QString MeetingDeletionRequest::id() const
{
    QStringList stems;
    for (const DeletionTarget& target : targets)
        stems.append(target.files.stem());
    return stems.join(QLatin1Char(','));
}

QString nameListText(const QStringList& names)
{
    constexpr qsizetype shown = 5;
    QString list = names.mid(0, shown).join(QStringLiteral(" \u00B7 "));
    if (names.size() > shown)
        list += QLatin1Char(' ') + localizedFormat(QStringLiteral("remove.more"), plainNumber(names.size() - shown));
    return list;
}

// MARK: the sheet

DeleteMeetingsSheet::DeleteMeetingsSheet(MeetingDeletionRequest request, RecordingsModel& recordings, Done onDone,
                                         bool stopping, QObject* parent)
    : QObject(parent)
    , request_(std::move(request))
    , recordings_(recordings)
    , onDone_(std::move(onDone))
    , stopping_(stopping)
{
}

QString DeleteMeetingsSheet::title() const
{
    if (request_.targets.size() == 1)
        return localizedFormat(QStringLiteral("delete.titleOne"), request_.targets[0].name);
    return localizedFormat(QStringLiteral("delete.titleMany"), plainNumber(request_.targets.size()));
}

QString DeleteMeetingsSheet::names() const
{
    if (request_.targets.size() <= 1)
        return {};
    QStringList names;
    for (const DeletionTarget& target : request_.targets)
        names.append(target.name);
    return nameListText(names);
}

bool DeleteMeetingsSheet::unreadable() const
{
    return std::any_of(request_.targets.begin(), request_.targets.end(),
                       [](const DeletionTarget& t) { return !t.fileCount; });
}

QString DeleteMeetingsSheet::filesText() const
{
    if (unreadable())
        return text("delete.folderUnreadableAsk");
    qint64 files = 0;
    std::int64_t bytes = 0;
    for (const DeletionTarget& target : request_.targets) {
        files += *target.fileCount;
        bytes = saturatingAdd(bytes, target.bytes);
    }
    return localizedFormat(QStringLiteral("delete.files"), plainNumber(files), byteCountText(bytes));
}

QList<Work> DeleteMeetingsSheet::workToStop() const
{
    QList<Work> work;
    for (Work kind : RecordingsModel::allWork)
        if (std::any_of(request_.targets.begin(), request_.targets.end(),
                        [&](const DeletionTarget& t) { return t.work.contains(kind); }))
            work.append(kind);
    return work;
}

QVariantList DeleteMeetingsSheet::work() const
{
    QVariantList items;
    for (Work kind : workToStop())
        items.append(QVariantMap{{QStringLiteral("name"), deletionWorkName(kind)},
                                 {QStringLiteral("symbol"), workSymbol(kind)}});
    return items;
}

QString DeleteMeetingsSheet::busyText() const
{
    if (!busy())
        return {};
    return workToStop().isEmpty() ? text("delete.moving") : text("delete.stopping");
}

QString DeleteMeetingsSheet::confirmText() const
{
    return deleteConfirmText(request_.targets.size());
}

void DeleteMeetingsSheet::cancel()
{
    if (busy() || done_)
        return;
    done_ = true;
    if (onDone_)
        onDone_(std::nullopt);
}

void DeleteMeetingsSheet::confirm()
{
    if (!canConfirm() || done_)
        return;
    running_ = true;
    Q_EMIT runningChanged();
    QList<MeetingFiles> files;
    for (const DeletionTarget& target : request_.targets)
        files.append(target.files);
    QFuture<RecordingsModel::DeletionOutcome> deletion = recordings_.deleteMeetings(files, request_.place);
    // The caller may remove the sheet in onDone; the deletion itself runs to its end.
    auto finish = [self = QPointer<DeleteMeetingsSheet>(this)](QFuture<RecordingsModel::DeletionOutcome> done) {
        if (!self)
            return;
        self->running_ = false;
        Q_EMIT self->runningChanged();
        self->done_ = true;
        std::optional<RecordingsModel::DeletionOutcome> outcome;
        if (done.resultCount() > 0)
            outcome = done.result();
        if (self->onDone_)
            self->onDone_(outcome);
    };
    if (deletion.isFinished())
        finish(deletion);
    else
        whenDone(deletion, this, finish);
}

// MARK: the notice

QList<DeletionNoticeLine> deletionNoticeLines(const RecordingsModel::DeletionOutcome& outcome,
                                              const std::function<QString(const MeetingFiles&)>& name,
                                              const AppSettings& settings)
{
    QList<DeletionNoticeLine> lines;
    if (!outcome.deleted.isEmpty())
        lines.append({localizedFormat(QStringLiteral("delete.deleted"), plainNumber(outcome.deleted.size()),
                                      byteCountText(outcome.bytes))});
    const auto pair = [&](const QList<RecordingsModel::DeletionOutcome::Failed>& failures, const char* why) {
        if (failures.isEmpty())
            return;
        lines.append({notDeletedText(name(failures[0].files), failures.size() - 1)});
        lines.append({text(why), true});
    };
    pair(outcome.busyFailures(), "delete.leftOutWhy");
    pair(outcome.workFailures(), "delete.notStoppedWhy");
    for (const auto& failure : outcome.trashFailures()) {
        if (failure.reason == Reason::folderUnreadable) {
            lines.append({localizedFormat(QStringLiteral("delete.notDeleted"), name(failure.files))});
            lines.append({text("delete.folderUnreadableWhy"), true});
            continue;
        }
        QStringList stayed;
        for (const QString& path : failure.stayed)
            stayed.append(QFileInfo(path).fileName());
        // Every file refused: nothing of the meeting went, so it was not deleted at all.
        const QString key = failure.moved == 0 ? QStringLiteral("delete.noneMoved") : QStringLiteral("delete.partly");
        lines.append({localizedCount(key, key, stayed.size(),
                                     {name(failure.files), pathText(settings.displayPath(failure.files.folder())),
                                      nameListText(stayed)}),
                      false, failure.stayed});
    }
    pair(outcome.notFoundFailures(), "delete.notFoundWhy");
    if (const auto stopped = outcome.stoppedWork(); !stopped.isEmpty())
        lines.append({stoppedWorkText(stopped)});
    return lines;
}

QVariantMap deletionNotice(const RecordingsModel::DeletionOutcome& outcome,
                           const std::function<QString(const MeetingFiles&)>& name, const AppSettings& settings,
                           bool dismissible)
{
    QVariantList items;
    for (const DeletionNoticeLine& line : deletionNoticeLines(outcome, name, settings)) {
        items.append(NoticeItems::text(line.text, false, line.secondary));
        if (!line.reveal.isEmpty())
            items.append(NoticeItems::buttons({NoticeItems::button(localizedText(QStringLiteral("files.showInFinder")),
                                                                   QStringLiteral("reveal"), true,
                                                                   line.reveal.join(QLatin1Char('\n')))}));
    }
    if (dismissible)
        items.append(NoticeItems::buttons(
            {NoticeItems::button(localizedText(QStringLiteral("notify.notice.dismiss")), QStringLiteral("dismiss"))}));
    const bool warns = !outcome.failures.isEmpty();
    return NoticeItems::notice(warns ? QStringLiteral("exclamationmark.triangle") : QStringLiteral("checkmark.circle"),
                               warns ? QStringLiteral("orange") : QStringLiteral("green"), items);
}

} // namespace vesmar
