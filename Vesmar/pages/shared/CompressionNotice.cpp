#include "pages/shared/CompressionNotice.h"

#include "importing/RecordingsModel.h"
#include "pages/shared/NoticeItems.h"
#include "texts/Formats.h"
#include "texts/Texts.h"

namespace vesmar::CompressionNotice {

QVariantMap notice(const RecordingsModel& recordings, const std::function<QString(const MeetingFiles&)>& name)
{
    const auto& compressing = recordings.compressing();
    if (!compressing)
        return {};
    QVariantList items{NoticeItems::text(localizedFormat(QStringLiteral("space.compressing"),
                                                         {name(*compressing), percentText(recordings.progress())}),
                                         false, false, true),
                       NoticeItems::progress(recordings.progress())};
    if (!recordings.queued().isEmpty())
        items.append(NoticeItems::text(
            localizedFormat(QStringLiteral("space.queuedCount"), plainNumber(recordings.queued().size())), false, true));
    items.append(NoticeItems::buttons({NoticeItems::button(localizedText(QStringLiteral("space.stop")), stopAction)}));
    return NoticeItems::notice(QStringLiteral("arrow.down.right.and.arrow.up.left"), QStringLiteral("accent"), items);
}

bool act(RecordingsModel& recordings, const QString& action)
{
    if (action != stopAction)
        return false;
    recordings.cancelCompression();
    return true;
}

} // namespace vesmar::CompressionNotice
