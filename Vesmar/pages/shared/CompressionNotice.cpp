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
    // The interface fonts have digits of equal width: the line keeps the usual font around the name.
    QVariantList items{NoticeItems::text(localizedFormat(QStringLiteral("space.compressing"),
                                                         {name(*compressing), percentText(recordings.progress())})),
                       NoticeItems::progress(recordings.progress())};
    // The stop shares its line with how many wait.
    const QString queued = recordings.queued().isEmpty()
                               ? QString()
                               : localizedFormat(QStringLiteral("space.queuedCount"), plainNumber(recordings.queued().size()));
    items.append(NoticeItems::buttons({NoticeItems::button(localizedText(QStringLiteral("space.stop")), stopAction)}, queued));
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
