#include "finalpass/FinalPassState.h"

#include <iterator>

namespace vesmar {

using Kind = FinalPassFailure::Kind;

FinalPassFailure FinalPassFailure::from(const FinalTranscriptError& error)
{
    return std::visit(
        [](const auto& c) -> FinalPassFailure {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, FinalTranscriptError::UnreadableAudio>)
                return {Kind::unreadableAudio};
            else if constexpr (std::is_same_v<C, FinalTranscriptError::ModelBroken> ||
                               std::is_same_v<C, FinalTranscriptError::EngineFailed>)
                return {Kind::model};
            else if constexpr (std::is_same_v<C, FinalTranscriptError::NotWritable>)
                return {Kind::notWritable};
            else if constexpr (std::is_same_v<C, FinalTranscriptError::TranscriptExists>)
                return {Kind::transcriptExists};
            else
                return {Kind::other};
        },
        error.value);
}

FinalPassFailure FinalPassFailure::from(const NetworkRefusal& refusal)
{
    return {refusal.reason == NetworkRefusal::Reason::offline ? Kind::offline : Kind::redirected};
}

FinalPassFailure FinalPassFailure::from(const ModelServerError& error)
{
    using E = ModelServerError;
    return std::visit(
        [](const auto& c) -> FinalPassFailure {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, E::Unreachable>)
                return {Kind::serverUnreachable};
            else if constexpr (std::is_same_v<C, E::Untrusted>)
                return {Kind::serverUntrusted};
            else if constexpr (std::is_same_v<C, E::Status>)
                return {Kind::serverStatus, c.code, c.message};
            else if constexpr (std::is_same_v<C, E::BadAnswer>)
                return {Kind::serverAnswer};
            else if constexpr (std::is_same_v<C, E::PlainHTTPRefused>)
                return {Kind::plainHTTPRefused};
            else if constexpr (std::is_same_v<C, E::Unauthorized>)
                return {Kind::serverUnauthorized};
            else if constexpr (std::is_same_v<C, E::KeyRequired>)
                return {Kind::keyRequired};
            else if constexpr (std::is_same_v<C, E::TooLarge>)
                return {Kind::serverTooLarge};
            else if constexpr (std::is_same_v<C, E::KeyUnreadable>)
                return {Kind::keyUnreadable};
            else if constexpr (std::is_same_v<C, E::KeyMissing>)
                return {Kind::keyMissing};
            else if constexpr (std::is_same_v<C, E::Undecodable>)
                return {Kind::serverUndecodable};
            else if constexpr (std::is_same_v<C, E::KeyUnusable>)
                return {Kind::keyUnusable};
            else if constexpr (std::is_same_v<C, E::ModelNameUnusable>)
                return {Kind::modelNameUnusable};
            else if constexpr (std::is_same_v<C, E::KeyTooLong>)
                return {Kind::keyTooLong};
            else
                return {Kind::serverBadResponse};
        },
        error.value);
}

FinalPassFailure FinalPassFailure::from(const ModelServerFailure& failure)
{
    return std::visit([](const auto& e) { return from(e); }, failure);
}

QString caseName(FinalPassFailure::Kind kind)
{
    static const char* const names[] = {
        "serverStatus",       "unreadableAudio", "model",          "notWritable",       "transcriptExists",
        "offline",            "redirected",      "serverUnreachable", "plainHTTPRefused", "serverUntrusted",
        "serverUnauthorized", "keyRequired",     "keyUnreadable",  "keyMissing",        "serverTooLarge",
        "serverAnswer",       "serverRemoved",   "serverUnusable", "serverUndecodable", "serverBadResponse",
        "keyUnusable",        "modelNameUnusable", "keyTooLong",     "other"};
    static_assert(std::size(names) == std::size_t(FinalPassFailure::Kind::other) + 1);
    return QString::fromLatin1(names[int(kind)]);
}

QString textForm(const FinalPassState& state)
{
    struct Visitor {
        QString operator()(const FinalPassState::Running& r) const
        {
            const QString stage = std::visit(
                [](const auto& s) -> QString {
                    using S = std::decay_t<decltype(s)>;
                    if constexpr (std::is_same_v<S, FinalPassStage::Transcribing>)
                        return QStringLiteral("transcribing(%1)").arg(s.progress);
                    else if constexpr (std::is_same_v<S, FinalPassStage::LoadingModel>)
                        return QStringLiteral("loadingModel");
                    else
                        return QStringLiteral("atServer");
                },
                r.stage.value);
            return QStringLiteral("running(") + stage + QLatin1Char(')');
        }
        QString operator()(const FinalPassState::Failed& f) const
        {
            QString kind = caseName(f.failure.kind);
            if (f.failure.kind == FinalPassFailure::Kind::serverStatus)
                kind += QStringLiteral("(%1)").arg(f.failure.status);
            return QStringLiteral("failed(") + kind + QLatin1Char(')');
        }
        QString operator()(const FinalPassState::Waiting&) const { return QStringLiteral("waiting"); }
        QString operator()(const FinalPassState::NeedsModel&) const { return QStringLiteral("needsModel"); }
        QString operator()(const FinalPassState::NeedsConsent&) const { return QStringLiteral("needsConsent"); }
        QString operator()(const FinalPassState::Done&) const { return QStringLiteral("done"); }
        QString operator()(const FinalPassState::Cancelled&) const { return QStringLiteral("cancelled"); }
    };
    return std::visit(Visitor{}, state.value);
}

FinalPassError finalPassError(const TranscriptionFailure& failure)
{
    return std::visit([](const auto& e) -> FinalPassError { return e; }, failure);
}

QString describe(const FinalPassError& e)
{
    return std::visit(
        [](const auto& c) -> QString {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, FinalTranscriptError>)
                return describe(c);
            else if constexpr (std::is_same_v<C, PosixError>)
                return describe(c);
            else if constexpr (std::is_same_v<C, ModelServerError>)
                return std::visit(
                    [&](const auto& s) -> QString {
                        if constexpr (requires { s.text; })
                            return errorLogText(c) + QStringLiteral(" (\"") + s.text + QStringLiteral("\")");
                        else
                            return errorLogText(c);
                    },
                    c.value);
            else
                return errorLogText(c);
        },
        e);
}

} // namespace vesmar
