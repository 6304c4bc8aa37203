#pragma once

#include "finalpass/FinalModel.h"
#include "base/ErrorLog.h"

#include <QString>

#include <variant>

namespace vesmar {

// What a running final pass is doing.
struct FinalPassStage {
    // The engine on this machine transcribes; a fraction from 0 to 1.
    struct Transcribing {
        double progress = 0;
        friend bool operator==(const Transcribing&, const Transcribing&) = default;
    };
    struct LoadingModel {
        friend bool operator==(const LoadingModel&, const LoadingModel&) = default;
    };
    // The recording is with a model server.
    struct AtServer {
        friend bool operator==(const AtServer&, const AtServer&) = default;
    };
    std::variant<Transcribing, LoadingModel, AtServer> value;

    static FinalPassStage transcribing(double progress) { return {Transcribing{progress}}; }
    static FinalPassStage loadingModel() { return {LoadingModel{}}; }
    static FinalPassStage atServer() { return {AtServer{}}; }
    friend bool operator==(const FinalPassStage&, const FinalPassStage&) = default;
};

// The errors of reading, transcribing and writing a final transcript. No user-facing
// message: the queue reports a failed pass by its failure kind.
struct FinalTranscriptError {
    // The engine was asked for a model that is not downloaded.
    struct ModelMissing {
        FinalModel model = FinalModel::largeV3;
        friend bool operator==(const ModelMissing&, const ModelMissing&) = default;
    };
    // The recording does not read as 16 kHz mono samples; the text says why.
    struct UnreadableAudio {
        QString text;
        friend bool operator==(const UnreadableAudio&, const UnreadableAudio&) = default;
    };
    // The model does not load; tokenizer when its vocabulary is the damaged part. The text
    // is the errorLogText of the load failure.
    struct ModelBroken {
        FinalModel model = FinalModel::largeV3;
        bool tokenizer = false;
        QString text;
        friend bool operator==(const ModelBroken&, const ModelBroken&) = default;
    };
    // The engine failed while transcribing.
    struct EngineFailed {
        QString text;
        friend bool operator==(const EngineFailed&, const EngineFailed&) = default;
    };
    // The transcript was not written; the text starts "json: " or "md: ".
    struct NotWritable {
        QString text;
        friend bool operator==(const NotWritable&, const NotWritable&) = default;
    };
    // The meeting has its Markdown transcript already.
    struct TranscriptExists {
        friend bool operator==(const TranscriptExists&, const TranscriptExists&) = default;
    };
    std::variant<ModelMissing, UnreadableAudio, ModelBroken, EngineFailed, NotWritable, TranscriptExists> value;

    static FinalTranscriptError modelMissing(FinalModel m) { return {ModelMissing{m}}; }
    static FinalTranscriptError unreadableAudio(QString t) { return {UnreadableAudio{std::move(t)}}; }
    static FinalTranscriptError modelBroken(FinalModel m, bool tokenizer, QString t)
    {
        return {ModelBroken{m, tokenizer, std::move(t)}};
    }
    static FinalTranscriptError engineFailed(QString t) { return {EngineFailed{std::move(t)}}; }
    static FinalTranscriptError notWritable(QString t) { return {NotWritable{std::move(t)}}; }
    static FinalTranscriptError transcriptExists() { return {TranscriptExists{}}; }

    template <class Case>
    bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case>
    const Case* as() const { return std::get_if<Case>(&value); }

    friend bool operator==(const FinalTranscriptError&, const FinalTranscriptError&) = default;
};
inline ErrorIdentity errorIdentity(const FinalTranscriptError& e)
{
    return coreErrorIdentity("FinalTranscriptError", variantErrorCode(e.value));
}
// The default text form: the case name, and its payload in parentheses.
QString describe(const FinalTranscriptError& e);

} // namespace vesmar
