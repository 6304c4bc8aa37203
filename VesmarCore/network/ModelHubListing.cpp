#include "ModelHubListing.h"

#include "base/Json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

namespace vesmar::modelHub {

bool isDigest(const QString& text)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    return hex.match(text).hasMatch();
}

QUrl listingURL(const QUrl& hub, const QString& repository, const QString& revision)
{
    QUrl url = hub;
    QString path = url.path();
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/api/models/") + repository + QStringLiteral("/tree/") + revision);
    return url;
}

DigestLookup fileDigest(GatedTransport transport, QUrl listing, QString fileName)
{
    return [transport = std::move(transport), listing = std::move(listing),
            fileName = std::move(fileName)](const CancellationToken& token) -> std::optional<QString> {
        NetworkRequest request = NetworkRequest::get(listing);
        request.deadline = NetworkRequest::defaultDeadline;
        const auto result = resultOrCancelled(transport.data(request, token));
        if (!result || result->status < 200 || result->status > 299)
            return std::nullopt;
        for (const QJsonValue& entry : json::parseArray(result->body).value_or(QJsonArray())) {
            const QJsonObject object = entry.toObject();
            if (object.value(QLatin1String("path")).toString() != fileName)
                continue;
            const QString oid = object.value(QLatin1String("lfs")).toObject().value(QLatin1String("oid")).toString().toLower();
            if (isDigest(oid))
                return oid;
        }
        return std::nullopt;
    };
}

} // namespace vesmar::modelHub
