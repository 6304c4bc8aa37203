#pragma once

#include "network/AnswerDecoding.h"
#include "network/ModelServerConnection.h"

#include <QFuture>
#include <QString>
#include <QtConcurrent>

// Pieces shared by the clients of model and knowledge base servers.
namespace vesmar {

namespace answers {

// An answer that does not read, named by what was asked (e.g. "models: "). A plain error,
// so it stands in any failure that holds one.
inline ModelServerError badAnswer(const QString& what, const DecodingError& e)
{
    return ModelServerError::badAnswer(what + errorLogText(e));
}

} // namespace answers

// Runs a blocking call on the network pool.
template <class T, class F>
QFuture<ModelServerResult<T>> runBlocking(F body)
{
    return QtConcurrent::run(networkPool(), std::move(body));
}

} // namespace vesmar
