#pragma once

#include "meetings/MeetingRecord.h"

#include <QString>
#include <QUrl>

#include <array>
#include <optional>
#include <variant>
#include <vector>

namespace vesmar {

// Where a model outside this machine runs.
class OffMacPlace {
public:
    enum Value { ownServer, cloud };
    constexpr OffMacPlace(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    static constexpr std::array<Value, 2> allCases{ownServer, cloud};

    QString rawValue() const; // "server", "cloud"
    static std::optional<OffMacPlace> fromRawValue(const QString& raw);

    // https always; plain http only for an own server at an address allowsPlainHTTP takes.
    bool accepts(const QUrl& address) const;
    // The rule for saved servers and models: plain http to any IP literal, a name without
    // a dot, or a name ending in ".local". A saved server is never dropped by the narrower
    // rule of sendsPlainHTTP; its requests are refused instead.
    static bool allowsPlainHTTP(const QUrl& address);
    // What the transport sends over plain http: this machine and the local network only.
    static bool sendsPlainHTTP(const QUrl& address);
    // A private, shared (100.64.0.0/10), link-local or loopback IP literal, a name without
    // a dot, or a name ending in ".local".
    static bool isLocalNetwork(const QString& host);

private:
    Value value_;
};

// A model outside this machine; exists only for a valid address that is not this machine.
struct OffMacModel {
    QString name;
    OffMacPlace place = OffMacPlace::ownServer;
    QString label;
    QUrl address;

    static std::optional<OffMacModel> make(const QString& name, OffMacPlace place, const QString& label,
                                           const QUrl& address);
    // How a meeting's record names a transcript or extract made by this model.
    MeetingRecord::Model recordModel(const QString& licence, const QString& attribution) const;
    friend bool operator==(const OffMacModel&, const OffMacModel&) = default;
};

// An address on this machine: no user or password, a host, and that host is this machine.
bool isOnThisMac(const QUrl& address);

struct SendRequest {
    enum class PayloadKind { transcriptText, recording };
    struct TranscriptText {
        QString extract; // names the extract for the warning
        friend bool operator==(const TranscriptText&, const TranscriptText&) = default;
    };
    struct Recording {
        friend bool operator==(const Recording&, const Recording&) = default;
    };
    using Payload = std::variant<TranscriptText, Recording>;

    OffMacModel model;
    Payload payload;
    double duration = 0; // seconds, finite and not negative

    static std::optional<SendRequest> make(const OffMacModel& model, const Payload& payload, double duration);
    PayloadKind payloadKind() const;
    QString silenceKey() const;
    friend bool operator==(const SendRequest&, const SendRequest&) = default;
};

QString rawValue(SendRequest::PayloadKind kind); // "text", "recording"
std::optional<SendRequest::PayloadKind> payloadKindFromRawValue(const QString& raw);

struct SendWarning {
    SendRequest::Payload payload;
    double duration = 0;
    bool recordingStaysOnThisMac = false;
    OffMacPlace place = OffMacPlace::ownServer;
    QString model;   // "name · label"
    QString address; // the address's absolute text

    explicit SendWarning(const SendRequest& request);
    friend bool operator==(const SendWarning&, const SendWarning&) = default;
};

// A send warning the user asked not to see again, for exactly this model, address, place
// and kind of payload.
struct SilencedModel {
    QString name;
    OffMacPlace place = OffMacPlace::ownServer;
    QString label;
    QUrl address;
    SendRequest::PayloadKind payload = SendRequest::PayloadKind::transcriptText;

    explicit SilencedModel(const SendRequest& request);
    SilencedModel(QString name, OffMacPlace place, QString label, QUrl address, SendRequest::PayloadKind payload);

    QString silenceKey() const;
    // Lenient: unreadable entries are dropped one by one and counted in the log.
    static std::vector<SilencedModel> readList(const std::optional<QString>& text);
    // Compact JSON with sorted keys; nothing when it cannot be written.
    static std::optional<QString> storeList(const std::vector<SilencedModel>& list);
    friend bool operator==(const SilencedModel&, const SilencedModel&) = default;
};

} // namespace vesmar
