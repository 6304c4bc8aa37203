/*
 * Judges a typed server address in stages: parse it, apply the plain HTTP rules for the place,
 * then see whether a KnowledgeBase can be made from it. problemKey does this work, problem turns
 * its key into text, and formProblem adds the typed key's check. An empty optional from these
 * three means no problem was found.
 */
#include "pages/settings/ServerAddressCheck.h"

#include "knowledgebase/KnowledgeBase.h"
#include "network/NetworkGate.h"
#include "network/ServerCall.h"
#include "texts/ModelMessages.h"
#include "texts/Texts.h"

namespace vesmar::ServerAddressCheck {

std::optional<QUrl> addressURL(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Strict mode rejects a malformed address; Qt's default mode would try to repair it.
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

bool isOnThisComputer(const QString& text)
{
    const auto url = addressURL(text);
    return url && ThisMac::isTarget(*url);
}

std::optional<QString> problemKey(const QString& text, OffMacPlace place)
{
    const auto url = addressURL(text);
    // The untrimmed text decides here: "" gives server.needsAddress, while "  " gives
    // server.badAddress.
    if (!url)
        return text.isEmpty() ? QStringLiteral("server.needsAddress") : QStringLiteral("server.badAddress");
    // HTTPS and this computer's own addresses skip both refusals.
    if (url->scheme().toLower() == QLatin1String("http") && !ThisMac::isTarget(*url)) {
        if (place == OffMacPlace::cloud)
            return QStringLiteral("server.cloudNeedsHTTPS");
        if (!OffMacPlace::sendsPlainHTTP(*url))
            return QStringLiteral("server.plainHTTPRefused");
    }
    // Placeholders for the rest, so only the address and the place decide.
    if (!KnowledgeBase::make(*url, place, QStringLiteral("check"), false, QStringLiteral("check"), {}, false))
        return QStringLiteral("server.badAddress");
    return std::nullopt;
}

std::optional<QString> problem(const QString& text, OffMacPlace place)
{
    const auto key = problemKey(text, place);
    return key ? std::optional(localizedText(*key)) : std::nullopt;
}

std::optional<QString> formProblem(const QString& address, OffMacPlace place, const QString& key)
{
    if (auto found = problem(address, place))
        return found;
    const auto sendable = serverCall::sendableKey(key);
    return sendable ? std::nullopt : std::optional(serverFailureText(sendable.error()));
}

} // namespace vesmar::ServerAddressCheck
