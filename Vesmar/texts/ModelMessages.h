#pragma once

// Message builders of models, model servers, the local Ollama server and the knowledge
// base: each takes the core value and gives its interface text.
#include "knowledgebase/KnowledgeBaseState.h"
#include "network/ModelServerConnection.h"
#include "network/ModelTrash.h"
#include "network/NetworkGate.h"
#include "network/OffMacModel.h"
#include "network/OllamaConnection.h"
#include "settings/ModelChoices.h"
#include "settings/ModelServer.h"
#include "settings/RemovableModel.h"
#include "texts/Texts.h"

#include <QStringList>
#include <QTimeZone>

#include <functional>
#include <optional>
#include <type_traits>
#include <variant>

namespace vesmar {

// The note that chosen templates were skipped; "template:" prefixes are dropped.
QString templatesSkippedText(const QStringList& identifiers);
// Where a model runs; none is this computer.
QString modelPlaceText(std::optional<OffMacPlace> place);
QString modelRoleName(ModelRole role);
QString modelRoleWhenText(ModelRole role);
QString modelKindName(ModelKind kind);
QString removeWaitsText(const RemovableModel& model);
QString removeInUseText(const RemovableModel& model);
QString modelRemovalFailureText(const ModelRemovalFailure& failure, const RemovableModel& model);
QString removeServerNote(bool hasKey);
// What tells a saved server's model apart in a list that shows each server by `shown`:
// nothing while no other saved server holding a model of the same name and kind is shown
// alike; else the server's label, or its address where that label is shown alike too.
std::optional<QString> serverModelDistinction(const ServerTarget& target, const ModelChoices& choices,
                                              const std::function<QString(const ModelServer&)>& shown);
QString setAsideText(const ModelChoicesSetAside& setAside);

namespace detail {
template <class T>
struct IsVariant : std::false_type {};
template <class... Ts>
struct IsVariant<std::variant<Ts...>> : std::true_type {};
} // namespace detail

// A model-server failure: a network refusal or a server error; anything else is the
// generic "server.failed.answer". Variants of failures are looked into.
QString serverFailureText(const NetworkRefusal& refusal);
QString serverFailureText(const ModelServerError& error);
template <class T>
QString serverFailureText(const T& failure)
{
    if constexpr (detail::IsVariant<T>::value)
        return std::visit([](const auto& inner) { return serverFailureText(inner); }, failure);
    else
        return localizedText(QStringLiteral("server.failed.answer"));
}

// A failure of an install through Ollama; anything unknown is "ollama.failed.other".
QString ollamaFailureText(const OllamaPullError& error);
QString ollamaFailureText(const NetworkRefusal& refusal);
QString ollamaFailureText(const ModelServerError& error);
template <class T>
QString ollamaFailureText(const T& failure)
{
    if constexpr (detail::IsVariant<T>::value)
        return std::visit([](const auto& inner) { return ollamaFailureText(inner); }, failure);
    else
        return localizedText(QStringLiteral("ollama.failed.other"));
}

QString knowledgeBaseFailureText(const KnowledgeBaseFailure& failure);
QString knowledgeBaseStateText(const KnowledgeBaseSync::State& state, const QTimeZone& zone = QTimeZone::systemTimeZone());

} // namespace vesmar
