/*
 * Keeps a request's header list and measures whether its head can be sent. Header names are
 * matched without regard to case in lookup, replacement and removal alike, so differently cased
 * duplicates count as one field. The refusal check looks at content first and size second. Origins
 * are reduced to a form in which equal ones compare equal.
 */
#include "NetworkRequest.h"

#include "network/NetworkGate.h"
#include "network/NetworkTransport.h"

#include <algorithm>

namespace vesmar {

// The loop runs on past a match, so of several fields with one name the last value is returned.
std::optional<QByteArray> NetworkRequest::header(const QByteArray& name) const
{
    std::optional<QByteArray> found;
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            found = value;
    }
    return found;
}

// Empty text fits, and so do bytes from 0x80 up, which lets UTF-8 text through.
bool fitsOneLine(QByteArrayView text)
{
    return std::none_of(text.begin(), text.end(), [](char c) { return isLineControl(static_cast<unsigned char>(c)); });
}

std::optional<HeaderRefused> headerRefusal(const NetworkRequest& request)
{
    for (const auto& [name, value] : request.headers) {
        if (!fitsOneLine(name) || !fitsOneLine(value))
            return HeaderRefused{name};
    }
    // Each field goes out as its name, ": ", its value and a line end.
    std::int64_t bytes = request.method.size() + request.url.toEncoded().size();
    const std::pair<QByteArray, QByteArray>* longest = nullptr;
    for (const auto& header : request.headers) {
        bytes += header.first.size() + header.second.size() + 4;
        if (!longest || header.first.size() + header.second.size() > longest->first.size() + longest->second.size())
            longest = &header;
    }
    // A head of exactly headSendLimit bytes (1,048,576 - 16,384 = 1,032,192) is already refused.
    // Without headers the refusal carries an empty name.
    if (bytes < NetworkRequest::headSendLimit)
        return std::nullopt;
    return HeaderRefused{longest ? longest->first : QByteArray(), HeaderRefused::Reason::tooLong};
}

// Every older field of that name goes first, so the new one stands at the end of the list, not in
// the old place.
void NetworkRequest::setHeader(const QByteArray& name, const QByteArray& value)
{
    removeHeader(name);
    headers.emplace_back(name, value);
}

void NetworkRequest::removeHeader(const QByteArray& name)
{
    std::erase_if(headers, [&](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
}

NetworkRequest NetworkRequest::get(const QUrl& url)
{
    NetworkRequest request;
    request.url = url;
    request.method = QByteArrayLiteral("GET");
    return request;
}

URLOrigin::URLOrigin(const QUrl& url)
{
    if (url.isEmpty())
        return;
    if (!url.scheme().isEmpty())
        scheme = url.scheme().toLower();
    const QString h = hostForm(url.host(QUrl::FullyDecoded));
    if (!h.isEmpty())
        host = h;
    if (url.port() != -1)
        port = url.port();
    else if (scheme == QLatin1String("https"))
        port = 443;
    else if (scheme == QLatin1String("http"))
        port = 80;
}

} // namespace vesmar
