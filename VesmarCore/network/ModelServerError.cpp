/*
 * Words the answer-size error with its limit in whole megabytes, and passes a failure to its own
 * alternative's errorIdentity.
 */
#include "ModelServerError.h"

#include "network/NetworkRequest.h"

namespace vesmar {

ModelServerError ModelServerError::answerTooLarge()
{
    return badAnswer(QStringLiteral("the answer is larger than the limit of %1 MB").arg(NetworkRequest::defaultAnswerLimit >> 20));
}

ErrorIdentity errorIdentity(const ModelServerFailure& failure)
{
    return std::visit([](const auto& f) { return errorIdentity(f); }, failure);
}

} // namespace vesmar
