/*
 * Decides which addresses a model outside this machine may have, and turns such models and
 * requests to them into records, warnings and stored entries. Every address passes the place's
 * rule before a model is made, and an entry read from storage goes through the same construction
 * again. Requests and stored entries build their silence key with one shared function, which is
 * what lets a stored entry match a later request. A broken entry costs only itself, while a list
 * that does not parse gives an empty one.
 */
#include "OffMacModel.h"

#include "base/Json.h"
#include "base/Log.h"
#include "network/NetworkGate.h"

#include <QJsonArray>
#include <QJsonObject>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vesmar {

namespace {

bool isLocalIPv4(const in_addr& address)
{
    const auto* b = reinterpret_cast<const unsigned char*>(&address);
    // Private, shared (100.64.0.0/10, where VPNs put their members), link-local, loopback.
    return b[0] == 10 || (b[0] == 172 && (b[1] & 0xF0) == 16) || (b[0] == 192 && b[1] == 168)
        || (b[0] == 100 && (b[1] & 0xC0) == 64) || (b[0] == 169 && b[1] == 254) || b[0] == 127;
}

bool isLocalIPv6(const in6_addr& a)
{
    const unsigned char* b = a.s6_addr;
    if ((b[0] & 0xFE) == 0xFC) // fc00::/7
        return true;
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) // fe80::/10
        return true;
    bool zeroPrefix = true;
    for (int i = 0; i < 10; ++i)
        zeroPrefix = zeroPrefix && b[i] == 0;
    if (zeroPrefix && b[10] == 0xFF && b[11] == 0xFF) { // an IPv4-mapped address
        in_addr v4{};
        std::memcpy(&v4, b + 12, 4);
        return isLocalIPv4(v4);
    }
    static const in6_addr loopback = IN6ADDR_LOOPBACK_INIT;
    return std::memcmp(&a, &loopback, sizeof a) == 0;
}

// The one text form of an address, shared by silence keys, records, warnings and the stored list.
// Changing it changes the keys.
QString addressText(const QUrl& url)
{
    return url.toString(QUrl::FullyEncoded);
}

// Why a stored list does not read, for the log.
struct SilencedListError {
    int code = 0;
};
ErrorIdentity errorIdentity(const SilencedListError& e)
{
    return coreErrorIdentity("Network.SilencedListError", e.code);
}

} // namespace

// --- places

QString OffMacPlace::rawValue() const
{
    return value_ == ownServer ? QStringLiteral("server") : QStringLiteral("cloud");
}

// The match is exact and case-sensitive; an unknown word gives nothing rather than a default
// place.
std::optional<OffMacPlace> OffMacPlace::fromRawValue(const QString& raw)
{
    if (raw == QLatin1String("server"))
        return OffMacPlace(ownServer);
    if (raw == QLatin1String("cloud"))
        return OffMacPlace(cloud);
    return std::nullopt;
}

namespace {

// Whether a host may take plain http: names as the rule says; IP literals any, or only
// those of the local network.
bool plainHostAllowed(const QString& hostText, bool anyAddress)
{
    const QString host = hostForm(hostText);
    // The percent sign also keeps out IPv6 literals with a zone, such as fe80::1%eth0.
    if (host.isEmpty() || host.contains(QLatin1Char('%')))
        return false;
    const QByteArray bytes = host.toUtf8();
    // inet_aton also reads the short and numeric forms ("10.1", "167772161") that the
    // resolver would read as addresses, so none of them passes as a plain name. With a
    // trailing dot none is an address: the resolver asks the name server for it.
    in_addr v4{};
    if (inet_aton(bytes.constData(), &v4) != 0)
        return anyAddress || isLocalIPv4(v4);
    // No host name holds a colon, so this text is an IPv6 literal or nothing and must not fall
    // through to the name rule.
    if (host.contains(QLatin1Char(':'))) {
        in6_addr v6{};
        return inet_pton(AF_INET6, bytes.constData(), &v6) == 1 && (anyAddress || isLocalIPv6(v6));
    }
    // "nas", "nas.local" and "nas.local." pass, "example.org" does not. A host that is only a dot
    // leaves an empty name and fails.
    const QString name = nameOf(host);
    if (name.contains(QLatin1Char('.')))
        return name.endsWith(QLatin1String(".local"));
    return !name.isEmpty();
}

} // namespace

bool OffMacPlace::isLocalNetwork(const QString& host)
{
    return plainHostAllowed(host, false);
}

bool OffMacPlace::allowsPlainHTTP(const QUrl& address)
{
    const auto host = decodedHost(address);
    return host && plainHostAllowed(*host, true);
}

bool OffMacPlace::sendsPlainHTTP(const QUrl& address)
{
    const auto host = decodedHost(address);
    return host && isLocalNetwork(*host);
}

// Plain http is open only to a place that is not the cloud; https needs no more than a host. User
// info, query and fragment are refused, since addressText would copy them into keys, records and
// warnings. An empty query, a bare "?" at the end, counts as one.
bool OffMacPlace::accepts(const QUrl& address) const
{
    const QString scheme = address.scheme().toLower();
    if (scheme == QLatin1String("http")) {
        if (value_ == cloud || !allowsPlainHTTP(address))
            return false;
    } else if (scheme != QLatin1String("https")) {
        return false;
    }
    if (!decodedHost(address))
        return false;
    return address.userInfo().isEmpty() && !address.hasQuery() && !address.hasFragment();
}

bool isOnThisMac(const QUrl& address)
{
    return ThisMac::isTarget(address);
}

// --- models and requests

std::optional<OffMacModel> OffMacModel::make(const QString& name, OffMacPlace place, const QString& label,
                                             const QUrl& address)
{
    const QString trimmedName = name.trimmed();
    const QString trimmedLabel = label.trimmed();
    if (trimmedName.isEmpty() || trimmedLabel.isEmpty())
        return std::nullopt;
    // A model on this machine is not an off-machine one, so even an address the place accepts is
    // refused here.
    if (!place.accepts(address) || isOnThisMac(address))
        return std::nullopt;
    return OffMacModel{trimmedName, place, trimmedLabel, address};
}

MeetingRecord::Model OffMacModel::recordModel(const QString& licence, const QString& attribution) const
{
    return MeetingRecord::Model(name, licence, attribution, place.rawValue(), addressText(address));
}

QString rawValue(SendRequest::PayloadKind kind)
{
    return kind == SendRequest::PayloadKind::transcriptText ? QStringLiteral("text") : QStringLiteral("recording");
}

std::optional<SendRequest::PayloadKind> payloadKindFromRawValue(const QString& raw)
{
    if (raw == QLatin1String("text"))
        return SendRequest::PayloadKind::transcriptText;
    if (raw == QLatin1String("recording"))
        return SendRequest::PayloadKind::recording;
    return std::nullopt;
}

static QString silenceKeyOf(OffMacPlace place, SendRequest::PayloadKind kind, const QUrl& address, const QString& name)
{
    return place.rawValue() + QLatin1Char(' ') + rawValue(kind) + QLatin1Char(' ') + addressText(address)
        + QLatin1Char(' ') + name;
}

// Zero is a valid duration; NaN, the infinities and negative values give no request.
std::optional<SendRequest> SendRequest::make(const OffMacModel& model, const Payload& payload, double duration)
{
    if (!std::isfinite(duration) || duration < 0)
        return std::nullopt;
    return SendRequest{model, payload, duration};
}

// Whatever the payload holds other than transcript text counts as a recording, which is the case
// that warns of more leaving the machine.
SendRequest::PayloadKind SendRequest::payloadKind() const
{
    return std::holds_alternative<TranscriptText>(payload) ? PayloadKind::transcriptText : PayloadKind::recording;
}

QString SendRequest::silenceKey() const
{
    return silenceKeyOf(model.place, payloadKind(), model.address, model.name);
}

SendWarning::SendWarning(const SendRequest& request)
    : payload(request.payload), duration(request.duration),
      recordingStaysOnThisMac(request.payloadKind() == SendRequest::PayloadKind::transcriptText),
      place(request.model.place), model(request.model.name + QStringLiteral(" \u00B7 ") + request.model.label),
      address(addressText(request.model.address))
{
}

// --- silenced warnings

SilencedModel::SilencedModel(const SendRequest& request)
    : name(request.model.name), place(request.model.place), label(request.model.label),
      address(request.model.address), payload(request.payloadKind())
{
}

// Takes the fields unchecked; readList validates them before it calls this.
SilencedModel::SilencedModel(QString name, OffMacPlace place, QString label, QUrl address,
                             SendRequest::PayloadKind payload)
    : name(std::move(name)), place(place), label(std::move(label)), address(std::move(address)), payload(payload)
{
}

QString SilencedModel::silenceKey() const
{
    return silenceKeyOf(place, payload, address, name);
}

std::vector<SilencedModel> SilencedModel::readList(const std::optional<QString>& text)
{
    // An absent list is normal and stays silent, unlike one that does not parse, which is logged.
    if (!text)
        return {};
    const auto array = json::parseArray(text->toUtf8());
    if (!array) {
        qCWarning(coreLog, "Silenced send warnings do not read: %s",
                   qUtf8Printable(errorLogText(SilencedListError{array.error().code})));
        return {};
    }
    const auto readEntry = [](const QJsonValue& value) -> std::optional<SilencedModel> {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject o = value.toObject();
        const auto name = json::readString(o.value(QLatin1String("name")));
        const auto placeRaw = json::readString(o.value(QLatin1String("place")));
        const auto label = json::readString(o.value(QLatin1String("label")));
        const auto addressRaw = json::readString(o.value(QLatin1String("address")));
        const auto payloadRaw = json::readString(o.value(QLatin1String("payload")));
        if (!name || !placeRaw || !label || !addressRaw || !payloadRaw)
            return std::nullopt;
        const auto place = OffMacPlace::fromRawValue(*placeRaw);
        const auto payload = payloadKindFromRawValue(*payloadRaw);
        // Strict parsing rejects a malformed address instead of repairing it into one that was not
        // stored.
        const QUrl address(*addressRaw, QUrl::StrictMode);
        if (!place || !payload || !address.isValid() || address.isEmpty())
            return std::nullopt;
        const auto model = OffMacModel::make(*name, *place, *label, address);
        // make trims, so a name stored as " model" would come back as "model". Such an entry is
        // refused, not silently altered, and what is kept equals what was stored.
        if (!model || model->name != *name || model->label != *label)
            return std::nullopt;
        return SilencedModel(*name, *place, *label, address, *payload);
    };
    std::vector<SilencedModel> kept;
    long unreadable = 0;
    for (const QJsonValue& value : *array) {
        auto model = readEntry(value);
        if (!model) {
            ++unreadable;
            continue;
        }
        const QString key = model->silenceKey();
        // The first of several entries with one key stays, even when a later one has another
        // label.
        if (std::none_of(kept.begin(), kept.end(), [&](const SilencedModel& m) { return m.silenceKey() == key; }))
            kept.push_back(std::move(*model));
    }
    if (unreadable > 0)
        qCWarning(coreLog, "Silenced send warnings: %ld entries do not read", unreadable);
    return kept;
}

// An empty list gives the text of an empty array, not an absent value. Duplicates are written as
// they are; readList drops them. The words and the address must stay in the forms readList parses
// back, or the entry is lost on the next read.
std::optional<QString> SilencedModel::storeList(const std::vector<SilencedModel>& list)
{
    QJsonArray array;
    for (const SilencedModel& m : list) {
        array.append(QJsonObject{
            {QStringLiteral("address"), addressText(m.address)},
            {QStringLiteral("label"), m.label},
            {QStringLiteral("name"), m.name},
            {QStringLiteral("payload"), rawValue(m.payload)},
            {QStringLiteral("place"), m.place.rawValue()},
        });
    }
    return QString::fromUtf8(json::serialize(QJsonValue(array), json::Style::compact));
}

} // namespace vesmar
