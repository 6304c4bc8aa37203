#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace vesmar {

// Why a request is made; the raw value is what log lines show.
enum class NetworkPurpose { modelDownload, modelRequest, knowledgeBase };

// One HTTP request as the gate and the transports see it. An empty method means "GET".
// Headers keep their order; a header set twice is sent with the last value.
struct NetworkRequest {
    QUrl url;
    QByteArray method;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    std::optional<QByteArray> body;
    // Idle time-out: the request fails when nothing arrives for this long.
    std::chrono::milliseconds timeout = std::chrono::seconds(60);
    // The whole request, redirects included, fails with a time-out after this long. None:
    // downloads and streamed lines run as long as data keeps coming; an answer read whole
    // gets `defaultDeadline`, or its idle time-out where that is longer.
    std::optional<std::chrono::milliseconds> deadline;
    // The most bytes (as unpacked) an answer read whole, one streamed line, or a download may
    // have. None: `defaultAnswerLimit` for answers and lines; `defaultDownloadLimit` for a
    // download, whose expected size is its limit wherever it is known.
    std::optional<std::int64_t> answerLimit;
    // The most bytes and header fields an answer's head may have, interim heads and trailers
    // included; past either the request ends as an answer that does not read.
    std::int64_t headLimit = defaultHeadLimit;
    int headFieldLimit = defaultHeadFieldLimit;
    // The server fetches from the internet on the request's behalf (a local Ollama pulling a
    // model), so the request counts as leaving this machine even when it goes to this machine.
    bool reachesTheInternet = false;
    // What the request is for, as the gated transport that sends it tells it; a refusal of the
    // request names it.
    NetworkPurpose purpose = NetworkPurpose::modelRequest;

    static constexpr std::chrono::milliseconds defaultDeadline = std::chrono::minutes(5);
    // The most bytes of a request's head that are sent: its method, target and fields. curl builds
    // a head in at most 1 MiB, its own lines (Host, Accept) with ours, and fails the request
    // past it, before anything is sent.
    static constexpr std::int64_t headSendLimit = (std::int64_t{1} << 20) - (std::int64_t{16} << 10);
    static constexpr std::int64_t defaultAnswerLimit = std::int64_t{8} << 20;
    static constexpr std::int64_t defaultHeadLimit = std::int64_t{64} << 10;
    static constexpr int defaultHeadFieldLimit = 100;
    // Well above every model file the app downloads, and still short of filling a disk.
    static constexpr std::int64_t defaultDownloadLimit = std::int64_t{32} << 30;

    // An answer read whole within this time: quiet for no longer, and done by then.
    void limitTo(std::chrono::milliseconds limit)
    {
        timeout = limit;
        deadline = limit;
    }

    QByteArray effectiveMethod() const { return method.isEmpty() ? QByteArrayLiteral("GET") : method; }
    std::optional<QByteArray> header(const QByteArray& name) const;
    void setHeader(const QByteArray& name, const QByteArray& value);
    void removeHeader(const QByteArray& name);

    // A GET without a body and with the default time-out.
    static NetworkRequest get(const QUrl& url);
};

// Whether text fits one line of a request's head or form as it stands: no control byte but tab.
// CR, LF and NUL would end the line there and let what follows read as header fields, form parts
// or a whole request of its own; the others are no part of a field's value (RFC 9110, 5.5).
bool fitsOneLine(QByteArrayView text);
// The characters that rule keeps out: controls but tab, and DEL.
constexpr bool isLineControl(char32_t c)
{
    return (c < 0x20 && c != U'\t') || c == 0x7f;
}

// A call to a model server is one such request.
using ModelServerCall = NetworkRequest;

// Scheme (lower-cased), the decoded host's form (hostForm), and port (the explicit one, else 443 for
// https and 80 for http). Equal when all three are equal; absent equals absent.
struct URLOrigin {
    std::optional<QString> scheme;
    std::optional<QString> host;
    std::optional<int> port;

    explicit URLOrigin(const QUrl& url);
    friend bool operator==(const URLOrigin&, const URLOrigin&) = default;
};

} // namespace vesmar
