#pragma once

#include "base/ErrorLog.h"
#include "network/NetworkGate.h"

#include <QString>

#include <expected>
#include <variant>

namespace vesmar {

// How a call to a model or knowledge-base server failed, as every client of such servers
// reports it.
struct ModelServerError {
    struct Unreachable {
        QString text; // "URLError <code>"
        friend bool operator==(const Unreachable&, const Unreachable&) = default;
    };
    struct Untrusted {
        QString text;
        friend bool operator==(const Untrusted&, const Untrusted&) = default;
    };
    struct Status {
        int code = 0;
        QString message; // the server's own explanation, one line of plain text; often none
        friend bool operator==(const Status&, const Status&) = default;
    };
    struct BadAnswer {
        QString text;
        friend bool operator==(const BadAnswer&, const BadAnswer&) = default;
    };
    struct PlainHTTPRefused {
        friend bool operator==(const PlainHTTPRefused&, const PlainHTTPRefused&) = default;
    };
    // 401 or 403 to a request that carried a key: the key was refused.
    struct Unauthorized {
        friend bool operator==(const Unauthorized&, const Unauthorized&) = default;
    };
    struct TooLarge {
        friend bool operator==(const TooLarge&, const TooLarge&) = default;
    };
    struct KeyUnreadable {
        friend bool operator==(const KeyUnreadable&, const KeyUnreadable&) = default;
    };
    struct KeyMissing {
        friend bool operator==(const KeyMissing&, const KeyMissing&) = default;
    };
    // The answer came compressed and did not unpack.
    struct Undecodable {
        friend bool operator==(const Undecodable&, const Undecodable&) = default;
    };
    // The answer does not read as HTTP: no HTTP at all, or a head past the bounds the app reads.
    struct BadResponse {
        friend bool operator==(const BadResponse&, const BadResponse&) = default;
    };
    // 401 or 403 to a request that carried no key: the server wants one.
    struct KeyRequired {
        friend bool operator==(const KeyRequired&, const KeyRequired&) = default;
    };
    // The key, or the model's name, holds a control character: it cannot go into a request
    // without changing what the request says, so nothing was sent.
    struct KeyUnusable {
        friend bool operator==(const KeyUnusable&, const KeyUnusable&) = default;
    };
    struct ModelNameUnusable {
        friend bool operator==(const ModelNameUnusable&, const ModelNameUnusable&) = default;
    };
    // The key is too long for a request's head (NetworkRequest::headSendLimit), so nothing was sent.
    struct KeyTooLong {
        friend bool operator==(const KeyTooLong&, const KeyTooLong&) = default;
    };
    using Value = std::variant<Unreachable, Untrusted, Status, BadAnswer, PlainHTTPRefused, Unauthorized, TooLarge,
                               KeyUnreadable, KeyMissing, Undecodable, BadResponse, KeyRequired, KeyUnusable,
                               ModelNameUnusable, KeyTooLong>;
    Value value;

    static ModelServerError unreachable(QString text) { return {Unreachable{std::move(text)}}; }
    static ModelServerError untrusted(QString text) { return {Untrusted{std::move(text)}}; }
    static ModelServerError status(int code, QString message = {}) { return {Status{code, std::move(message)}}; }
    static ModelServerError badAnswer(QString text) { return {BadAnswer{std::move(text)}}; }
    static ModelServerError plainHTTPRefused() { return {PlainHTTPRefused{}}; }
    static ModelServerError unauthorized() { return {Unauthorized{}}; }
    static ModelServerError tooLarge() { return {TooLarge{}}; }
    static ModelServerError keyUnreadable() { return {KeyUnreadable{}}; }
    static ModelServerError keyMissing() { return {KeyMissing{}}; }
    static ModelServerError undecodable() { return {Undecodable{}}; }
    static ModelServerError badResponse() { return {BadResponse{}}; }
    static ModelServerError keyRequired() { return {KeyRequired{}}; }
    static ModelServerError keyUnusable() { return {KeyUnusable{}}; }
    static ModelServerError modelNameUnusable() { return {ModelNameUnusable{}}; }
    static ModelServerError keyTooLong() { return {KeyTooLong{}}; }
    // An answer, or a line of one, beyond the most a request reads.
    static ModelServerError answerTooLarge();

    friend bool operator==(const ModelServerError&, const ModelServerError&) = default;
};
inline ErrorIdentity errorIdentity(const ModelServerError& e)
{
    return coreErrorIdentity("Network.ModelServerError", variantErrorCode(e.value));
}

// What a call to a model, Ollama or knowledge-base server can end with: the server's error,
// the gate's refusal or a cancellation. Each client maps it to its own errors where it needs to.
using ModelServerFailure = std::variant<ModelServerError, NetworkRefusal, CancellationError>;
ErrorIdentity errorIdentity(const ModelServerFailure& failure);

template <class T>
using ModelServerResult = std::expected<T, ModelServerFailure>;

} // namespace vesmar
