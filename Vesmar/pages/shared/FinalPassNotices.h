#pragma once

#include <QString>
#include <QVariantList>

namespace vesmar {

class FinalTranscriptQueue;

// The final passes an earlier run left: the lost-list notice and the offer to start them.
// Everything is read from the queue afresh; every action is one call of the queue. A
// meeting's own pass is FinalPassNotice's.
namespace FinalPassNotices {

// None, one or two notice rows.
QVariantList offer(const FinalTranscriptQueue& queue);

// Carries out an offer's action ("finalOfferStart", "finalOfferLater"); false for any other.
bool actOnOffer(FinalTranscriptQueue& queue, const QString& action);

} // namespace FinalPassNotices
} // namespace vesmar
