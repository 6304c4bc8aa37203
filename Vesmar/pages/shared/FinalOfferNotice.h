#pragma once

#include <QString>
#include <QVariantList>

namespace vesmar {

class FinalTranscriptQueue;

// The final passes an earlier run left: the lost-list notice and the offer to start them.
// Everything is read from the queue afresh; every action is one call of the queue. A
// meeting's own pass is FinalPassNotice's.
namespace FinalOfferNotice {

// None, one or two notice rows.
QVariantList notices(const FinalTranscriptQueue& queue);

// Carries out an offer's action ("finalOfferStart", "finalOfferLater"); false for any other.
bool act(FinalTranscriptQueue& queue, const QString& action);

} // namespace FinalOfferNotice
} // namespace vesmar
