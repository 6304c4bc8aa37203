#include "extracts/ExtractsPassState.h"

namespace vesmar {

ExtractsFailure ExtractsFailure::from(const ExtractsError& error)
{
    using E = ExtractsError::Kind;
    switch (error.kind) {
    case E::unreadableReply: return {Kind::unreadableReply};
    case E::segmentTooLong: return segmentTooLong(error.segment);
    case E::notWritable: return {Kind::notWritable};
    case E::notReadable: return {Kind::notReadable};
    case E::emptyReply: return {Kind::emptyReply};
    case E::noTranscript: return {Kind::noTranscript};
    case E::answerCutOff: return {Kind::answerCutOff};
    case E::instructionTooLong: return {Kind::instructionTooLong};
    }
    return {Kind::other};
}

ExtractsFailure ExtractsFailure::from(ExtractsStoreError error)
{
    switch (error) {
    case ExtractsStoreError::changedOutside: return {Kind::changedOutside};
    case ExtractsStoreError::notFound: return {Kind::notFound};
    case ExtractsStoreError::readOnly: return {Kind::readOnly};
    case ExtractsStoreError::fileExists: return {Kind::fileExists};
    case ExtractsStoreError::fileUnreadable: return {Kind::fileUnreadable};
    case ExtractsStoreError::nameTaken: return {Kind::nameTaken};
    case ExtractsStoreError::handEditNotRecorded: return {Kind::handEditNotRecorded};
    case ExtractsStoreError::fileNotPutBack: return {Kind::fileNotPutBack};
    }
    return {Kind::other};
}

ExtractsFailure ExtractsFailure::from(const BuiltInExtractsModelError& error)
{
    using B = BuiltInExtractsModelError::Kind;
    switch (error.kind) {
    case B::broken: return {Kind::modelBroken};
    case B::cannotRun: return modelCannotRun(error.reason);
    case B::promptTooLong: return {Kind::promptTooLong};
    default: break;
    }
    // The final pass knows none of the others: an engine failure ends as other.
    return {Kind::other};
}

} // namespace vesmar
