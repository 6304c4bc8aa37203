#pragma once

// What the KnowledgeBaseSync*.cpp files share; nothing else includes this.
#include "KnowledgeBaseSync.h"

#include <expected>
#include <utility>

namespace vesmar {

// Inline so that a file using only some of them is not warned of the others.
namespace {

using S = KnowledgeBaseSyncState::Simple;

inline KnowledgeBaseSyncState simple(S s)
{
    return {s};
}

inline KnowledgeBaseSyncState failedState(KnowledgeBaseFailure failure)
{
    return {KnowledgeBaseSyncState::Failed{std::move(failure)}};
}

inline KnowledgeBaseFailure simpleFailure(KnowledgeBaseFailure::Simple s)
{
    return {s};
}

template <class T>
std::unexpected<KnowledgeBaseSync::Error> failWith(T error)
{
    return std::unexpected(KnowledgeBaseSync::Error(std::move(error)));
}

} // namespace

// Returns the error of a failed result from the coroutine.
#define KB_TRY(expression)                                                                                             \
    do {                                                                                                               \
        auto kbResult_ = (expression);                                                                                 \
        if (!kbResult_)                                                                                                \
            co_return std::unexpected(Error(std::move(kbResult_.error())));                                            \
    } while (false)

} // namespace vesmar
