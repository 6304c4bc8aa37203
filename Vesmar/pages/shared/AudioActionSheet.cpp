#include "pages/shared/AudioActionSheet.h"

#include "importing/AudioCompression.h"
#include "importing/Saturating.h"
#include "pages/shared/DeleteMeetingsSheet.h"
#include "texts/Formats.h"
#include "texts/RecordingMessages.h"
#include "texts/SpaceMessages.h"
#include "texts/Texts.h"

#include <QFileInfo>
#include <QVariantMap>

namespace vesmar {

namespace {

QStringList names(const QList<AudioTarget>& targets)
{
    QStringList list;
    for (const AudioTarget& target : targets)
        list.append(target.name);
    return list;
}

QVariantMap line(const QString& text, const QString& style = {}, const QString& symbol = {})
{
    return {{"text", text}, {"style", style}, {"symbol", symbol}};
}

} // namespace

AudioTarget AudioTarget::make(const MeetingSummary& meeting, const RecordingSpace::Item* item, const QTimeZone& zone)
{
    AudioTarget target{.files = meeting.files};
    target.name = meetingName(meeting.title, meeting.startedAt, zone);
    if (item) {
        target.bytes = item->audioBytes;
        target.duration = item->duration ? item->duration : meeting.duration;
        target.hasFinal = item->hasFinal;
        target.isCompressible = item->isCompressible;
        target.compressedBytes = item->estimatedCompressedBytes();
    } else {
        target.duration = meeting.duration;
        target.hasFinal = meeting.transcript && QFileInfo(*meeting.transcript).fileName() == QFileInfo(meeting.files.transcript()).fileName();
        target.isCompressible = meeting.audio && QFileInfo(*meeting.audio).suffix().toLower() == QLatin1String("wav");
        // Unmeasured, only the main track is known.
        if (target.isCompressible && target.duration)
            target.compressedBytes = AudioCompression::estimatedBytes(*target.duration);
    }
    return target;
}

AudioActionSheet::AudioActionSheet(AudioAction action, RecordingsModel& recordings,
                                   std::function<void(const AudioAction&)> onSwitch, std::function<void()> onDone,
                                   QObject* parent)
    : QObject(parent)
    , action_(std::move(action))
    , recordings_(recordings)
    , onSwitch_(std::move(onSwitch))
    , onDone_(std::move(onDone))
{
}

QString AudioActionSheet::kind() const
{
    return action_.kind == AudioAction::Kind::compress ? QStringLiteral("compress") : QStringLiteral("remove");
}

QList<AudioTarget> AudioActionSheet::compressible() const
{
    QList<AudioTarget> list;
    for (const AudioTarget& target : action_.targets)
        if (target.isCompressible)
            list.append(target);
    return list;
}

std::int64_t AudioActionSheet::estimatedBytes(const QList<AudioTarget>& targets)
{
    std::int64_t total = 0;
    for (const AudioTarget& target : targets)
        if (target.isCompressible)
            total = saturatingAdd(total, target.compressedBytes);
    return total;
}

QString AudioActionSheet::title() const
{
    const QList<AudioTarget>& targets = action_.targets;
    if (action_.kind == AudioAction::Kind::compress)
        return compressTitle(compressible().size());
    if (targets.size() == 1)
        return localizedFormat(QStringLiteral("remove.titleOne"), targets.first().name);
    return localizedText(QStringLiteral("remove.titleMany"));
}

QVariantList AudioActionSheet::lines() const
{
    QVariantList lines;
    const QList<AudioTarget>& targets = action_.targets;
    if (action_.kind == AudioAction::Kind::compress) {
        const QList<AudioTarget> shrinking = compressible();
        if (shrinking.size() >= 2)
            lines.append(line(nameListText(names(shrinking)), QStringLiteral("secondary")));
        std::int64_t present = 0;
        QList<AudioTarget> noFinal, skipped;
        for (const AudioTarget& target : targets) {
            if (!target.isCompressible) {
                skipped.append(target);
                continue;
            }
            present += target.bytes;
            if (!target.hasFinal)
                noFinal.append(target);
        }
        // The texts take the size now first and the size after compression second.
        lines.append(line(compressSizeText(shrinking.size(), present, estimatedBytes(shrinking))));
        if (!noFinal.isEmpty())
            lines.append(line(localizedCount(QStringLiteral("compress.noFinal"), QStringLiteral("compress.noFinal"),
                                             noFinal.size(), {nameListText(names(noFinal))})));
        if (!skipped.isEmpty())
            lines.append(line(localizedFormat(QStringLiteral("compress.skipped"), nameListText(names(skipped))),
                              QStringLiteral("secondary")));
        lines.append(line(localizedText(QStringLiteral("compress.note")), QStringLiteral("callout")));
        return lines;
    }
    if (targets.size() > 1)
        lines.append(line(nameListText(names(targets)), QStringLiteral("secondary")));
    lines.append(line(localizedText(QStringLiteral("remove.keeps"))));
    // What is lost speaks of one recording or of several; the count is not shown.
    lines.append(line(localizedCount(QStringLiteral("remove.lostPlay"), QStringLiteral("remove.lostPlayMany"),
                                     targets.size(), {}),
                      {}, QStringLiteral("speaker.wave.2")));
    lines.append(line(localizedCount(QStringLiteral("remove.lostRetranscribe"), QStringLiteral("remove.lostRetranscribeMany"),
                                     targets.size(), {}),
                      {}, QStringLiteral("text.badge.xmark")));
    QList<AudioTarget> noFinal;
    std::int64_t bytes = 0;
    for (const AudioTarget& target : targets) {
        bytes += target.bytes;
        if (!target.hasFinal)
            noFinal.append(target);
    }
    if (!noFinal.isEmpty())
        lines.append(line(targets.size() == 1
                              ? localizedText(QStringLiteral("remove.noFinalOne"))
                              : localizedCount(QStringLiteral("remove.noFinalMany"), QStringLiteral("remove.noFinalMany"),
                                               noFinal.size(), {nameListText(names(noFinal))}),
                          QStringLiteral("orange")));
    lines.append(line(removeTrashText(targets.size(), bytes), QStringLiteral("callout")));
    return lines;
}

QString AudioActionSheet::confirmText() const
{
    return action_.kind == AudioAction::Kind::compress ? localizedText(QStringLiteral("compress.confirm"))
                                                       : removeConfirmText(action_.targets.size());
}

bool AudioActionSheet::canConfirm() const
{
    return action_.kind == AudioAction::Kind::remove || !compressible().isEmpty();
}

bool AudioActionSheet::canCompressInstead() const
{
    return action_.kind == AudioAction::Kind::remove && !compressible().isEmpty();
}

void AudioActionSheet::confirm()
{
    if (answered_ || !canConfirm())
        return;
    answered_ = true;
    QList<MeetingFiles> files;
    for (const AudioTarget& target : action_.kind == AudioAction::Kind::compress ? compressible() : action_.targets)
        files.append(target.files);
    if (action_.kind == AudioAction::Kind::compress)
        recordings_.compress(files);
    else
        recordings_.removeAudio(files);
    onDone_();
}

void AudioActionSheet::cancel()
{
    if (answered_)
        return;
    answered_ = true;
    onDone_();
}

void AudioActionSheet::compressInstead()
{
    if (answered_ || !canCompressInstead())
        return;
    answered_ = true;
    onSwitch_(AudioAction{AudioAction::Kind::compress, action_.targets});
}

} // namespace vesmar
