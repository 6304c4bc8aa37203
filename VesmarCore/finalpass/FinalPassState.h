#pragma once

#include "finalpass/FinalTranscriptError.h"
#include "network/ModelServerConnection.h"
#include "network/NetworkGate.h"

#include <QString>

#include <optional>
#include <variant>

namespace vesmar {

// Why a final pass failed.
struct FinalPassFailure {
    enum class Kind {
        serverStatus, // with the HTTP status
        unreadableAudio,
        model,
        notWritable,
        transcriptExists,
        offline,
        redirected,
        serverUnreachable,
        plainHTTPRefused,
        serverUntrusted,
        serverUnauthorized,
        keyRequired, // refused a request that carried no key
        keyUnreadable,
        keyMissing,
        serverTooLarge,
        serverAnswer,
        serverRemoved,
        serverUnusable,
        serverUndecodable,
        serverBadResponse,
        keyUnusable,
        modelNameUnusable,
        keyTooLong,
        other,
    };
    Kind kind = Kind::other;
    int status = 0;        // serverStatus only
    QString serverMessage; // serverStatus only: the server's own explanation, when it gave one

    FinalPassFailure(Kind kind = Kind::other, int status = 0, QString serverMessage = {})
        : kind(kind), status(kind == Kind::serverStatus ? status : 0),
          serverMessage(kind == Kind::serverStatus ? std::move(serverMessage) : QString())
    {
    }
    friend bool operator==(const FinalPassFailure&, const FinalPassFailure&) = default;

    // First match wins: the final transcript's errors, the gate's refusals, the model
    // server's errors; anything else (modelMissing included) is other.
    static FinalPassFailure from(const FinalTranscriptError& error);
    static FinalPassFailure from(const NetworkRefusal& refusal);
    static FinalPassFailure from(const ModelServerError& error);
    static FinalPassFailure from(const ModelServerFailure& failure);
    template <class E>
    static FinalPassFailure from(const E&)
    {
        return {Kind::other};
    }
    template <class... Cases>
    static FinalPassFailure from(const std::variant<Cases...>& failure)
    {
        return std::visit([](const auto& e) { return from(e); }, failure);
    }
};
QString caseName(FinalPassFailure::Kind kind);

// The state of a listed pass.
struct FinalPassState {
    struct Running {
        FinalPassStage stage;
        friend bool operator==(const Running&, const Running&) = default;
    };
    struct Failed {
        FinalPassFailure failure;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct Waiting {
        friend bool operator==(const Waiting&, const Waiting&) = default;
    };
    struct NeedsModel {
        friend bool operator==(const NeedsModel&, const NeedsModel&) = default;
    };
    struct NeedsConsent {
        friend bool operator==(const NeedsConsent&, const NeedsConsent&) = default;
    };
    struct Done {
        friend bool operator==(const Done&, const Done&) = default;
    };
    struct Cancelled {
        friend bool operator==(const Cancelled&, const Cancelled&) = default;
    };
    std::variant<Running, Failed, Waiting, NeedsModel, NeedsConsent, Done, Cancelled> value = Waiting{};

    static FinalPassState running(FinalPassStage stage) { return {Running{std::move(stage)}}; }
    static FinalPassState failed(FinalPassFailure failure) { return {Failed{failure}}; }
    static FinalPassState waiting() { return {Waiting{}}; }
    static FinalPassState needsModel() { return {NeedsModel{}}; }
    static FinalPassState needsConsent() { return {NeedsConsent{}}; }
    static FinalPassState done() { return {Done{}}; }
    static FinalPassState cancelled() { return {Cancelled{}}; }

    template <class Case>
    bool is() const { return std::holds_alternative<Case>(value); }
    // running, waiting, needsModel or needsConsent.
    bool inProgress() const { return is<Running>() || is<Waiting>() || is<NeedsModel>() || is<NeedsConsent>(); }
    // needsModel or needsConsent: nothing reads the recording until the person acts.
    bool waitsForPerson() const { return is<NeedsModel>() || is<NeedsConsent>(); }

    friend bool operator==(const FinalPassState&, const FinalPassState&) = default;
};
// The case name with its payload: "done", "needsConsent", "failed(model)",
// "failed(serverStatus(503))", "running(transcribing(0.42))".
QString textForm(const FinalPassState& state);

// The state of one final model's download.
struct ModelDownload {
    struct Running {
        std::optional<double> fraction; // none until the first report
        friend bool operator==(const Running&, const Running&) = default;
    };
    struct Failed {
        QString text;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    // The network gate refused the download before it reached the network.
    struct Refused {
        friend bool operator==(const Refused&, const Refused&) = default;
    };
    std::variant<Running, Failed, Refused> value;
    friend bool operator==(const ModelDownload&, const ModelDownload&) = default;
};

// What one pass's work or the writing of its result fails with.
using FinalPassError = std::variant<FinalTranscriptError, CancellationError, ModelServerError, NetworkRefusal,
                                    PosixError>;
inline ErrorIdentity errorIdentity(const FinalPassError& e)
{
    return std::visit([](const auto& c) { return errorIdentity(c); }, e);
}
// A server failure as a pass's error; a cancellation stays a cancellation.
FinalPassError finalPassError(const TranscriptionFailure& failure);
// The default text form, for private log text.
QString describe(const FinalPassError& e);

} // namespace vesmar
