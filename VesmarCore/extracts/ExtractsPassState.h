#pragma once

#include "extracts/BuiltInExtractsModelFiles.h"
#include "extracts/ExtractRecords.h"
#include "extracts/ExtractWriter.h"
#include "extracts/ExtractsError.h"
#include "extracts/ExtractsLanguageModel.h"
#include "extracts/ExtractsStore.h"
#include "finalpass/FinalPassState.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

namespace vesmar {

// Why an extracts pass, or one extract of it, failed: what is kept and shown after the error.
struct ExtractsFailure {
    enum class Kind {
        segmentTooLong, // with the segment's number, from 1
        modelCannotRun, // with the reason
        server,         // with the final pass's classification
        emptyReply,
        unreadableReply,
        noTranscript,
        notWritable,
        notReadable,
        answerCutOff,
        instructionTooLong,
        handEditNotRecorded,
        fileNotPutBack,
        changedOutside,
        fileExists,
        fileUnreadable,
        nameTaken,
        notFound,
        readOnly,
        modelBroken,
        promptTooLong,
        other,
    };
    Kind kind = Kind::other;
    std::int64_t segment = 0;                            // segmentTooLong only
    ModelCannotRun reason = ModelCannotRun::doesNotLoad; // modelCannotRun only
    FinalPassFailure serverFailure;                      // server only

    ExtractsFailure(Kind kind = Kind::other) : kind(kind) {}
    static ExtractsFailure segmentTooLong(std::int64_t number)
    {
        ExtractsFailure f(Kind::segmentTooLong);
        f.segment = number;
        return f;
    }
    static ExtractsFailure modelCannotRun(ModelCannotRun reason)
    {
        ExtractsFailure f(Kind::modelCannotRun);
        f.reason = reason;
        return f;
    }
    static ExtractsFailure server(FinalPassFailure failure)
    {
        ExtractsFailure f(Kind::server);
        f.serverFailure = failure;
        return f;
    }

    // First match wins: the writer's and store's own errors by name, the built-in model's
    // broken, cannotRun and promptTooLong; anything else as the final pass classifies it.
    static ExtractsFailure from(const ExtractsError& error);
    static ExtractsFailure from(ExtractsStoreError error);
    static ExtractsFailure from(const BuiltInExtractsModelError& error);
    template <class E>
    static ExtractsFailure from(const E& error)
    {
        const FinalPassFailure failure = FinalPassFailure::from(error);
        return failure.kind == FinalPassFailure::Kind::other ? ExtractsFailure(Kind::other) : server(failure);
    }
    template <class... Cases>
    static ExtractsFailure from(const std::variant<Cases...>& error)
    {
        return std::visit([](const auto& e) { return from(e); }, error);
    }

    friend bool operator==(const ExtractsFailure&, const ExtractsFailure&) = default;
};

// The progress of a running pass: which extract, and the writer's step within it.
struct ExtractsProgress {
    ExtractDefinition extract;
    std::int64_t index = 1; // from 1
    std::int64_t count = 1;
    std::optional<ExtractWriter::Step> step;
    friend bool operator==(const ExtractsProgress&, const ExtractsProgress&) = default;
};

// An extract whose lines were ready but could not be stored; the pass went on.
struct ExtractNotWritten {
    ExtractDefinition definition;
    ExtractsFailure failure;
    friend bool operator==(const ExtractNotWritten&, const ExtractNotWritten&) = default;
};

struct ExtractsPassState {
    struct Running {
        ExtractsProgress progress;
        friend bool operator==(const Running&, const Running&) = default;
    };
    struct Done {
        QList<ExtractDefinition> leftOut;
        QList<ExtractNotWritten> notWritten;
        friend bool operator==(const Done&, const Done&) = default;
    };
    struct Failed {
        ExtractsFailure failure;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct Waiting {
        friend bool operator==(const Waiting&, const Waiting&) = default;
    };
    struct WaitsForRecording {
        friend bool operator==(const WaitsForRecording&, const WaitsForRecording&) = default;
    };
    struct NeedsModel {
        friend bool operator==(const NeedsModel&, const NeedsModel&) = default;
    };
    struct NeedsConsent {
        friend bool operator==(const NeedsConsent&, const NeedsConsent&) = default;
    };
    struct Cancelled {
        friend bool operator==(const Cancelled&, const Cancelled&) = default;
    };
    std::variant<Running, Done, Failed, Waiting, WaitsForRecording, NeedsModel, NeedsConsent, Cancelled> value =
        Waiting{};

    static ExtractsPassState running(ExtractsProgress progress) { return {Running{std::move(progress)}}; }
    static ExtractsPassState done(QList<ExtractDefinition> leftOut = {}, QList<ExtractNotWritten> notWritten = {})
    {
        return {Done{std::move(leftOut), std::move(notWritten)}};
    }
    static ExtractsPassState failed(ExtractsFailure failure) { return {Failed{std::move(failure)}}; }
    static ExtractsPassState waiting() { return {Waiting{}}; }
    static ExtractsPassState waitsForRecording() { return {WaitsForRecording{}}; }
    static ExtractsPassState needsModel() { return {NeedsModel{}}; }
    static ExtractsPassState needsConsent() { return {NeedsConsent{}}; }
    static ExtractsPassState cancelled() { return {Cancelled{}}; }

    template <class Case>
    bool is() const { return std::holds_alternative<Case>(value); }
    // running, waiting, waitsForRecording, needsModel or needsConsent.
    bool isOpen() const { return !isEnded(); }
    // done, failed or cancelled.
    bool isEnded() const { return is<Done>() || is<Failed>() || is<Cancelled>(); }

    friend bool operator==(const ExtractsPassState&, const ExtractsPassState&) = default;
};

// A hand edit or version choice of one extract that the store refused; kept per meeting
// for the view, never looked into by the queue.
struct RefusedChange {
    QString extract; // the definition's id
    ExtractsFailure failure;
    bool choosingVersion = false;
    std::optional<QList<ExtractLine>> lines; // the refused hand edit's lines
    friend bool operator==(const RefusedChange&, const RefusedChange&) = default;
};

// The built-in model's download while it runs, or after it ended badly.
struct ExtractsModelDownload {
    struct Running {
        std::optional<double> fraction; // none before the first report
        friend bool operator==(const Running&, const Running&) = default;
    };
    struct Failed {
        ModelDownloadFailure failure;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct Verifying {
        friend bool operator==(const Verifying&, const Verifying&) = default;
    };
    // The network gate refused it before any network use.
    struct Refused {
        friend bool operator==(const Refused&, const Refused&) = default;
    };
    std::variant<Running, Failed, Verifying, Refused> value;

    static ExtractsModelDownload running(std::optional<double> fraction = std::nullopt) { return {Running{fraction}}; }
    static ExtractsModelDownload failed(ModelDownloadFailure failure) { return {Failed{std::move(failure)}}; }
    static ExtractsModelDownload verifying() { return {Verifying{}}; }
    static ExtractsModelDownload refused() { return {Refused{}}; }

    // running or verifying.
    bool isActive() const { return std::holds_alternative<Running>(value) || std::holds_alternative<Verifying>(value); }
    friend bool operator==(const ExtractsModelDownload&, const ExtractsModelDownload&) = default;
};

} // namespace vesmar
