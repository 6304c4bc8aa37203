#pragma once

#include "base/ErrorLog.h"
#include "base/Tasks.h"
#include "extracts/ExtractsError.h"
#include "network/ModelServerConnection.h"

#include <QFuture>
#include <QString>

#include <cstdint>
#include <expected>
#include <variant>

namespace vesmar {

// Why an intact model file cannot answer.
enum class ModelCannotRun { doesNotLoad, noChatTemplate, chatTemplateNotSupported };

// Failures of the built-in extracts model, its file and its engine.
struct BuiltInExtractsModelError {
    enum class Kind {
        broken,       // text
        cannotRun,    // reason
        engineFailed, // text
        downloadDiffers, // text
        missing,
        promptTooLong,
        downloadNotComplete,
        outsideModelsFolder,
    };
    Kind kind = Kind::missing;
    QString text;
    ModelCannotRun reason = ModelCannotRun::doesNotLoad;

    static BuiltInExtractsModelError broken(QString text) { return {Kind::broken, std::move(text), {}}; }
    static BuiltInExtractsModelError cannotRun(ModelCannotRun reason) { return {Kind::cannotRun, {}, reason}; }
    static BuiltInExtractsModelError engineFailed(QString text) { return {Kind::engineFailed, std::move(text), {}}; }
    static BuiltInExtractsModelError downloadDiffers(QString text) { return {Kind::downloadDiffers, std::move(text), {}}; }
    static BuiltInExtractsModelError missing() { return {Kind::missing, {}, {}}; }
    static BuiltInExtractsModelError promptTooLong() { return {Kind::promptTooLong, {}, {}}; }
    static BuiltInExtractsModelError downloadNotComplete() { return {Kind::downloadNotComplete, {}, {}}; }
    static BuiltInExtractsModelError outsideModelsFolder() { return {Kind::outsideModelsFolder, {}, {}}; }

    friend bool operator==(const BuiltInExtractsModelError&, const BuiltInExtractsModelError&) = default;
};
inline ErrorIdentity errorIdentity(const BuiltInExtractsModelError& e)
{
    return coreErrorIdentity("Extracts.BuiltInExtractsModelError", static_cast<int>(e.kind));
}

// Everything a language model's call can end with: the writer's and the models' own
// failures, a cancellation, and a model server's failures.
using ExtractsModelFailure = std::variant<ExtractsError, BuiltInExtractsModelError, CancellationError, ModelServerError,
                                          NetworkRefusal, PosixError>;
inline ErrorIdentity errorIdentity(const ExtractsModelFailure& failure)
{
    return std::visit([](const auto& f) { return errorIdentity(f); }, failure);
}
// A model server's failure as one of the cases above.
ExtractsModelFailure extractsModelFailure(const ModelServerFailure& failure);

template <class T>
using ExtractsModelResult = std::expected<T, ExtractsModelFailure>;

// A language model that writes extracts. An answer that stopped at the model's output limit
// fails with answerCutOff rather than giving the cut text.
class ExtractsLanguageModel {
public:
    virtual ~ExtractsLanguageModel() = default;
    // The context window in tokens.
    virtual QFuture<ExtractsModelResult<std::int64_t>> contextTokens(CancellationToken token = {}) = 0;
    virtual QFuture<ExtractsModelResult<QString>> answer(const QString& system, const QString& user,
                                                         CancellationToken token = {}) = 0;
    // Frees what the model holds; never fails.
    virtual QFuture<void> unload() = 0;
};

} // namespace vesmar
