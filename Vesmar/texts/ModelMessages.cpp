#include "texts/ModelMessages.h"

#include "texts/Formats.h"

#include <QUrl>

namespace vesmar {

namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

QString keyText(const char* key)
{
    return localizedText(QString::fromLatin1(key));
}

// The four removable models, each with its own key under a common prefix.
QString byRemovable(const RemovableModel& model, const char* prefix)
{
    const char* suffix = std::visit(Overloaded{
                                        [](const RemovableModel::Final&) { return "final"; },
                                        [](const RemovableModel::Extracts&) { return "extracts"; },
                                        [](const RemovableModel::Parakeet&) { return "live"; },
                                        [](const RemovableModel::Speaker&) { return "speakers"; },
                                    },
                                    model.value);
    return localizedText(QString::fromLatin1(prefix) + QString::fromLatin1(suffix));
}

} // namespace

QString templatesSkippedText(const QStringList& identifiers)
{
    static const QString prefix = QStringLiteral("template:");
    QStringList names;
    for (const QString& identifier : identifiers)
        names.append(identifier.startsWith(prefix) ? identifier.mid(prefix.size()) : identifier);
    // Joined in the interface language, as every other sentence of the interface.
    return localizedCount(QStringLiteral("extracts.templatesSkipped"), QStringLiteral("extracts.templatesSkipped"),
                          names.size(), {listText(names)});
}

QString modelPlaceText(std::optional<OffMacPlace> place)
{
    if (!place)
        return keyText("models.place.thisMac");
    return keyText(*place == OffMacPlace::cloud ? "models.place.cloud" : "models.place.server");
}

QString modelRoleName(ModelRole role)
{
    switch (role) {
    case ModelRole::live: return keyText("models.role.live");
    case ModelRole::final: return keyText("models.role.final");
    case ModelRole::extracts: return keyText("models.role.extracts");
    }
    return keyText("models.role.live");
}

QString modelRoleWhenText(ModelRole role)
{
    switch (role) {
    case ModelRole::live: return keyText("models.roleWhen.live");
    case ModelRole::final: return keyText("models.roleWhen.final");
    case ModelRole::extracts: return keyText("models.roleWhen.extracts");
    }
    return keyText("models.roleWhen.live");
}

QString modelKindName(ModelKind kind)
{
    return keyText(kind == ModelKind::speech ? "models.kind.speech" : "models.kind.language");
}

QString removeWaitsText(const RemovableModel& model)
{
    return byRemovable(model, "models.removeWaits.");
}

QString removeInUseText(const RemovableModel& model)
{
    return byRemovable(model, "models.removeInUse.");
}

QString modelRemovalFailureText(const ModelRemovalFailure& failure, const RemovableModel& model)
{
    return std::visit(Overloaded{
                          [&](const ModelRemovalFailure::Blocked& blocked) {
                              return blocked.block == ModelRemovalBlock::inUse ? removeInUseText(model)
                                                                                : keyText("models.removeFailed");
                          },
                          [](const ModelRemovalFailure::IsLink&) { return keyText("models.removeIsLink"); },
                          [](const ModelRemovalFailure::NotMoved&) { return keyText("models.removeFailed"); },
                      },
                      failure.value);
}

QString removeServerNote(bool hasKey)
{
    return keyText(hasKey ? "models.removeServerNoteKey" : "models.removeServerNote");
}

std::optional<QString> serverModelDistinction(const ServerTarget& target, const ModelChoices& choices,
                                              const std::function<QString(const ModelServer&)>& shown)
{
    const QString place = shown(target.server);
    bool alike = false;
    bool labelShared = false;
    for (const ServerModel& other : choices.models) {
        if (other.serverID == target.server.id || other.name != target.model.name || other.kind != target.model.kind)
            continue;
        const ModelServer* server = choices.server(other.serverID);
        if (!server || shown(*server) != place)
            continue;
        alike = true;
        labelShared = labelShared || server->label == target.server.label;
    }
    if (!alike)
        return std::nullopt;
    if (!labelShared && target.server.label != place)
        return target.server.label;
    return target.server.address.toString();
}

QString setAsideText(const ModelChoicesSetAside& setAside)
{
    return keyText(setAside.nothingRead ? "models.setAsideAll" : "models.setAside");
}

QString serverFailureText(const NetworkRefusal& refusal)
{
    return keyText(refusal.reason == NetworkRefusal::Reason::redirect ? "server.failed.redirected" : "server.failed.offline");
}

QString serverFailureText(const ModelServerError& error)
{
    using E = ModelServerError;
    return std::visit(Overloaded{
                          [](const E::Unreachable&) { return keyText("server.failed.unreachable"); },
                          [](const E::Untrusted&) { return keyText("server.failed.untrusted"); },
                          [](const E::Status& s) {
                              if (!s.message.isEmpty())
                                  return localizedFormat(QStringLiteral("server.failed.statusMessage"),
                                                         plainNumber(s.code), s.message);
                              return localizedFormat(QStringLiteral("server.failed.status"), plainNumber(s.code));
                          },
                          [](const E::BadAnswer&) { return keyText("server.failed.answer"); },
                          [](const E::TooLarge&) { return keyText("server.failed.answer"); },
                          [](const E::PlainHTTPRefused&) { return keyText("server.plainHTTPRefused"); },
                          [](const E::Unauthorized&) { return keyText("server.failed.unauthorized"); },
                          [](const E::KeyRequired&) { return keyText("server.failed.keyRequired"); },
                          [](const E::KeyUnreadable&) { return keyText("server.failed.keyUnreadable"); },
                          [](const E::KeyMissing&) { return keyText("server.failed.keyMissing"); },
                          [](const E::Undecodable&) { return keyText("server.failed.undecodable"); },
                          [](const E::BadResponse&) { return keyText("server.failed.badResponse"); },
                          [](const E::KeyUnusable&) { return keyText("server.keyUnusable"); },
                          [](const E::ModelNameUnusable&) { return keyText("server.failed.modelNameUnusable"); },
                          [](const E::KeyTooLong&) { return keyText("server.keyTooLong"); },
                      },
                      error.value);
}

QString ollamaFailureText(const OllamaPullError& error)
{
    return std::visit(Overloaded{
                          [](const OllamaPullError::Ollama& o) {
                              return localizedFormat(QStringLiteral("ollama.failed.ollama"), o.text);
                          },
                          [](const OllamaPullError::NotFinished&) { return keyText("ollama.failed.notFinished"); },
                          [](const OllamaPullError::Cut&) { return keyText("ollama.failed.cut"); },
                      },
                      error.value);
}

QString ollamaFailureText(const NetworkRefusal& refusal)
{
    return keyText(refusal.reason == NetworkRefusal::Reason::offline ? "ollama.failed.offline" : "ollama.failed.other");
}

QString ollamaFailureText(const ModelServerError& error)
{
    if (const auto* status = std::get_if<ModelServerError::Status>(&error.value))
        return localizedFormat(QStringLiteral("ollama.failed.status"), plainNumber(status->code));
    if (std::holds_alternative<ModelServerError::Unreachable>(error.value))
        return keyText("ollama.failed.unreachable");
    return keyText("ollama.failed.other");
}

QString knowledgeBaseFailureText(const KnowledgeBaseFailure& failure)
{
    using F = KnowledgeBaseFailure;
    return std::visit(Overloaded{
                          [](const F::Server& s) { return serverFailureText(s.error); },
                          [](const F::Indexing& i) {
                              return i.reason ? localizedFormat(QStringLiteral("kb.failed.indexingReason"), *i.reason)
                                              : keyText("kb.failed.indexing");
                          },
                          [](F::Simple simple) {
                              switch (simple) {
                              case F::Simple::redirect: return keyText("server.failed.redirected");
                              case F::Simple::meetingUnreadable: return keyText("kb.failed.meetingUnreadable");
                              case F::Simple::meetingNotWritable: return keyText("kb.failed.meetingNotWritable");
                              case F::Simple::noBase: return keyText("kb.failed.noBase");
                              case F::Simple::offline: return keyText("server.failed.offline");
                              }
                              return keyText("server.failed.offline");
                          },
                      },
                      failure.value);
}

QString knowledgeBaseStateText(const KnowledgeBaseSync::State& state, const QTimeZone& zone)
{
    using S = KnowledgeBaseSync::State;
    return std::visit(Overloaded{
                          [&](const S::InBase& s) {
                              return localizedFormat(QStringLiteral("kb.state.inBase"), longDateText(s.since, zone));
                          },
                          [](const S::Failed& f) { return knowledgeBaseFailureText(f.failure); },
                          [&](const S::CopyLeft& c) {
                              // The copy's label; else the host of its address; else the address as it stands.
                              QString where = c.label.value_or(QString());
                              if (!c.label) {
                                  const QUrl url(c.address, QUrl::StrictMode);
                                  const QString host = url.isValid() ? url.host(QUrl::FullyDecoded) : QString();
                                  where = host.isEmpty() ? c.address : host;
                              }
                              return localizedFormat(QStringLiteral("kb.state.copyLeft"), where, longDateText(c.since, zone));
                          },
                          [](S::Simple simple) {
                              switch (simple) {
                              case S::Simple::notInBase: return keyText("kb.state.notInBase");
                              case S::Simple::waitingForTranscript: return keyText("kb.state.waitingForTranscript");
                              case S::Simple::waitingForOfflineMode: return keyText("kb.state.waitingForOfflineMode");
                              case S::Simple::sending: return keyText("kb.state.sending");
                              case S::Simple::indexing: return keyText("kb.state.indexing");
                              case S::Simple::notCurrent: return keyText("kb.state.notCurrent");
                              }
                              return keyText("kb.state.notInBase");
                          },
                      },
                      state.value);
}

} // namespace vesmar
