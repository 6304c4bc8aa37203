#include "pages/shared/FinalOfferNotice.h"

#include "finalpass/FinalTranscriptQueue.h"
#include "pages/shared/NoticeItems.h"
#include "texts/RecordingMessages.h"
#include "texts/Texts.h"

namespace vesmar::FinalOfferNotice {

using NoticeItems::button;
using NoticeItems::buttons;
using NoticeItems::notice;
using NoticeItems::text;

QVariantList notices(const FinalTranscriptQueue& queue)
{
    QVariantList notices;
    if (queue.offerLost())
        notices.append(notice("exclamationmark.triangle", "orange", {text(localizedText("final.offerLost"))}));
    if (!queue.offered().isEmpty())
        notices.append(notice("text.badge.plus", "secondary",
                              {text(finalOfferText(queue.offered().size()), true),
                               text(localizedText("final.offerNote"), false, true),
                               buttons({button(localizedText("final.offerStart"), "finalOfferStart"),
                                        button(localizedText("interrupted.later"), "finalOfferLater")})}));
    return notices;
}

bool act(FinalTranscriptQueue& queue, const QString& action)
{
    if (action == QLatin1String("finalOfferStart"))
        queue.acceptOffers();
    else if (action == QLatin1String("finalOfferLater"))
        queue.dismissOffers();
    else
        return false;
    return true;
}

} // namespace vesmar::FinalOfferNotice
