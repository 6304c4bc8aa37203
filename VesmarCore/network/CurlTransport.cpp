#include "CurlTransport.h"

#include "base/Log.h"
#include "network/AnswerUnpacking.h"
#include "network/CurlNetworkThread.h"
#include "network/OffMacModel.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHostAddress>
#include <QPromise>
#include <QTemporaryFile>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace vesmar {

// The overrides as the network thread uses them, with their name cache.
struct CurlTransport::Overridden {
    QList<QByteArray> resolve;
    QByteArray certificateAuthorities;
    std::function<QList<QHostAddress>()> thisComputersAddresses;
    std::unique_ptr<CURLSH, decltype(&curl_share_cleanup)> names{nullptr, &curl_share_cleanup};
};

ErrorIdentity errorIdentity(const TransportFailure& failure)
{
    return std::visit([](const auto& f) { return errorIdentity(f); }, failure);
}

QThreadPool* networkPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setObjectName(QStringLiteral("vesmar.network.calls"));
        p->setMaxThreadCount(32);
        return p;
    }();
    return pool;
}

namespace {

using Clock = CurlTransfer::Clock;

// curl's result for a head or trailer past its own bounds from 8.6 on (CURLE_TOO_LARGE, out of
// memory before). A library newer than the headers built against returns it too.
#if LIBCURL_VERSION_NUM >= 0x080600
constexpr int curlTooLarge = CURLE_TOO_LARGE;
#else
constexpr int curlTooLarge = 100;
#endif

// OpenSSL's certificate verification results that tell a failure apart.
enum X509Verify : long {
    verifyOk = 0,
    unableToGetIssuerCert = 2,
    certNotYetValid = 9,
    certHasExpired = 10,
    selfSignedCertInChain = 19,
    unableToGetIssuerCertLocally = 20,
};

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

// The length a Content-Length field states: digits, or one length listed more than once; none
// when it states anything else.
std::optional<std::int64_t> statedLength(const QByteArray& value)
{
    std::optional<std::int64_t> length;
    for (const QByteArray& item : value.split(',')) {
        const QByteArray digits = item.trimmed();
        bool ok = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        const std::int64_t n = ok ? digits.toLongLong(&ok) : 0;
        if (!ok || (length && *length != n))
            return std::nullopt;
        length = n;
    }
    return length;
}

// Whether the text is a token (RFC 9110, 5.6.2), as a field name must be.
bool isToken(QByteArrayView text)
{
    static constexpr std::string_view others = "!#$%&'*+-.^_`|~";
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
            || others.find(c) != std::string_view::npos;
    });
}

// One request with its redirects. Lives on the network thread, which drives its easy handle in
// the thread's multi handle; curl's callbacks only note an outcome and stop the transfer, which
// then ends when the thread takes up the transfer's end.
class TransferJob final : public CurlTransfer {
public:
    enum class Mode { data, lines, download };
    using Done = std::function<void(TransportResult<NetworkAnswer>)>;

    TransferJob(Mode mode, NetworkRequest request, RedirectDecision follows, CancellationToken token, Done done)
        : mode_(mode), request_(std::move(request)), follows_(std::move(follows)), token_(std::move(token)),
          done_(std::move(done))
    {
    }
    ~TransferJob() { dropEasy(); }
    TransferJob(const TransferJob&) = delete;
    TransferJob& operator=(const TransferJob&) = delete;

    LineHandler each;
    QString destination;
    DownloadProgress progress;
    std::chrono::milliseconds unstatedDeadline = NetworkRequest::defaultDeadline;
    std::shared_ptr<const CurlTransport::Overridden> overridden;

    bool finished() const override { return finished_; }
    // When the request's own time limits next need a look: its idle time-out, or its deadline.
    Clock::time_point nextLimit() const override
    {
        const Clock::time_point idle = lastActivity_ + request_.timeout;
        return deadline_ ? std::min(idle, *deadline_) : idle;
    }

    void start(CURLM* multi) override
    {
        multi_ = multi;
        if (token_.isCancelled())
            return end(CancellationError{});
        // A request that states its deadline gets that one; an answer read whole that states
        // none is never cut before its own idle time-out could end it.
        if (const auto deadline = request_.deadline ? request_.deadline
                                  : mode_ == Mode::data ? std::optional(std::max(unstatedDeadline, request_.timeout))
                                                        : std::nullopt)
            deadline_ = Clock::now() + *deadline;
        send();
    }

    // Cancellation and the time limits, looked at between transfers' reads.
    void check(Clock::time_point now) override
    {
        if (finished_)
            return;
        if (token_.isCancelled())
            return end(CancellationError{});
        if ((deadline_ && now >= *deadline_) || now - lastActivity_ >= request_.timeout)
            return end(URLError{URLError::timedOut});
    }

    // The easy handle's transfer ended with this result.
    void transferEnded(CURLcode code) override
    {
        if (finished_)
            return;
        if (outcome_)
            return end(std::move(*outcome_));
        if (code != CURLE_OK)
            return endFailed(code);
        if (unpacking_ && !unpacking_->complete())
            return end(URLError{URLError::cannotDecodeContentData});
        if (redirecting_ && redirect())
            return;
        switch (mode_) {
        case Mode::data:
            if (undecodable_)
                return end(URLError{URLError::cannotDecodeContentData}); // a redirect not followed
            return end(NetworkAnswer{std::move(body_), status_});
        case Mode::lines:
            if (isSuccess(status_))
                readLines({}, true);
            return end(outcome_ ? std::move(*outcome_) : TransportResult<NetworkAnswer>(NetworkAnswer{{}, status_}));
        case Mode::download:
            return finishDownload();
        }
    }

    // Ends a request still under way when the transport shuts down.
    void abandon() override { end(URLError{URLError::cancelled}); }

private:
    static size_t onHeader(char* data, size_t size, size_t count, void* job)
    {
        return static_cast<TransferJob*>(job)->header(data, size * count);
    }
    static size_t onBody(char* data, size_t size, size_t count, void* job)
    {
        return static_cast<TransferJob*>(job)->body(data, size * count);
    }
    static curl_socket_t onOpenSocket(void* job, curlsocktype, curl_sockaddr* address)
    {
        return static_cast<TransferJob*>(job)->openSocket(*address);
    }
    static int onConnection(void* job, char* peer, char*, int, int)
    {
        return static_cast<TransferJob*>(job)->checkConnection(peer);
    }
    static int onProgress(void* job, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded)
    {
        auto* self = static_cast<TransferJob*>(job);
        if (uploaded != self->uploaded_) {
            self->uploaded_ = uploaded;
            self->touch();
        }
        return 0;
    }

    void send()
    {
        if (const std::optional<URLError> unsendable = addressError(request_.url))
            return end(*unsendable);
        if (request_.url.scheme().toLower() == QLatin1String("http") && !OffMacPlace::sendsPlainHTTP(request_.url))
            return end(URLError{URLError::appTransportSecurityRequiresSecureConnection});
        // curl sends header strings as they stand: a line break would start fields of its own; and
        // it would fail a head past its own bound as it builds it, as if the answer were bad.
        if (std::optional<HeaderRefused> refused = headerRefusal(request_))
            return end(TransportFailure(std::move(*refused)));

        body_.clear();
        lineBuffer_.clear();
        location_.clear();
        field_.clear();
        fieldText_.clear();
        codings_.clear();
        unpacking_.reset();
        undecodable_ = false;
        outcome_.reset();
        status_ = 0;
        written_ = 0;
        uploaded_ = 0;
        transferCodings_.clear();
        transferCodingMissing_ = false;
        contentLength_ = -1;
        lengthUnreadable_ = false;
        chunked_ = false;
        headBytes_ = 0;
        headFields_ = 0;
        headDone_ = false;
        systemErrorAtHead_ = 0;
        redirecting_ = false;
        temp_.reset();

        easy_ = curl_easy_init();
        if (!easy_)
            return end(URLError{URLError::unknown});
        url_ = request_.url.toEncoded();
        curl_easy_setopt(easy_, CURLOPT_URL, url_.constData());
        curl_easy_setopt(easy_, CURLOPT_PRIVATE, static_cast<CurlTransfer*>(this));
        curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075700
        // A handle ended during its name lookup leaves the lookup's thread to finish on its own:
        // waited for, it would hold this thread, and every request with it, until the lookup ends.
        curl_easy_setopt(easy_, CURLOPT_QUICK_EXIT, 1L);
#endif
        curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
        // No proxy, whatever the environment says.
        curl_easy_setopt(easy_, CURLOPT_PROXY, "");
        // The peer's chain and its name are always checked.
        curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
        routeThisComputer();
        curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
        // Unpacked here, where what it unpacks to is judged as it comes.
        curl_easy_setopt(easy_, CURLOPT_HTTP_CONTENT_DECODING, 0L);
        curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, 64L << 10);
        curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &TransferJob::onHeader);
        curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &TransferJob::onBody);
        curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &TransferJob::onProgress);
        curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);

        const QByteArray method = request_.effectiveMethod();
        if (method == "HEAD")
            curl_easy_setopt(easy_, CURLOPT_NOBODY, 1L);
        // A method that carries a body goes out with one, empty when the request has none: curl
        // would send a POST without one as a GET, and a PUT without its length.
        const bool carriesBody = method == "POST" || method == "PUT" || method == "PATCH";
        if (request_.body || carriesBody) {
            curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request_.body ? request_.body->size() : 0));
            curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, request_.body ? request_.body->constData() : "");
        }
        if (method != "GET" && method != "HEAD" && method != "POST")
            curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, method.constData());
        else if (method == "GET" && request_.body)
            curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, "GET");

        for (const auto& [name, value] : request_.headers)
            addHeader(value.isEmpty() ? QByteArray(name + ';') : QByteArray(name + ": " + value));
        // curl's own additions are left out: a form type for every body, a wait for the server's
        // go-ahead before a large one.
        if (!request_.header("Content-Type"))
            addHeader("Content-Type:");
        if (!request_.header("Expect"))
            addHeader("Expect:");
        if (!request_.header("Accept-Encoding"))
            addHeader("Accept-Encoding: gzip, deflate");
        curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);

        touch();
        if (curl_multi_add_handle(multi_, easy_) != CURLM_OK)
            return end(URLError{URLError::unknown});
        added_ = true;
    }

    void addHeader(const QByteArray& line) { headers_ = curl_slist_append(headers_, line.constData()); }

    // A request to this computer (by its host, whatever its user info) reaches it by loopback
    // addresses alone: a name (localhost) is given them here, after any override, so no resolver
    // or hosts file is asked; a literal needs no lookup. openSocket checks what is about to be
    // connected to, and checkConnection the connection the transfer then uses, which may be one
    // another transfer opened: curl reuses a connection by the host's name, not its address.
    void routeThisComputer()
    {
        thisComputer_ = ThisMac::isHostOf(request_.url);
        curl_easy_setopt(easy_, CURLOPT_OPENSOCKETFUNCTION, &TransferJob::onOpenSocket);
        curl_easy_setopt(easy_, CURLOPT_OPENSOCKETDATA, this);
        curl_easy_setopt(easy_, CURLOPT_PREREQFUNCTION, &TransferJob::onConnection);
        curl_easy_setopt(easy_, CURLOPT_PREREQDATA, this);
        if (overridden) {
            for (const QByteArray& entry : overridden->resolve)
                resolve_ = curl_slist_append(resolve_, entry.constData());
            curl_easy_setopt(easy_, CURLOPT_SHARE, overridden->names.get());
            if (!overridden->certificateAuthorities.isEmpty())
                curl_easy_setopt(easy_, CURLOPT_CAINFO, overridden->certificateAuthorities.constData());
        }
        const QString host = request_.url.host(QUrl::FullyEncoded);
        if (thisComputer_ && QHostAddress(host).isNull()) {
            const int port = request_.url.port(request_.url.scheme().toLower() == QLatin1String("https") ? 443 : 80);
            const QByteArray pin = host.toLatin1() + ':' + QByteArray::number(port) + ":127.0.0.1,::1";
            resolve_ = curl_slist_append(resolve_, pin.constData());
        }
        curl_easy_setopt(easy_, CURLOPT_RESOLVE, resolve_);
    }

    curl_socket_t openSocket(const curl_sockaddr& address)
    {
        if (const auto refusal = refusalAt(addressText(address))) {
            settle(TransportFailure(*refusal));
            return CURL_SOCKET_BAD;
        }
        // Not left open in a program the app starts while the transfer runs.
        return ::socket(address.family, address.socktype | SOCK_CLOEXEC, address.protocol);
    }

    int checkConnection(const char* peer)
    {
        const QString address = QString::fromLatin1(peer ? peer : "");
        if (const auto refusal = refusalAt(address)) {
            settle(TransportFailure(*refusal));
            return CURL_PREREQFUNC_ABORT;
        }
        connectedAt_ = address;
        return CURL_PREREQFUNC_OK;
    }

    // This computer's addresses as they are now.
    QList<QHostAddress> thisComputersAddresses() const
    {
        return overridden && overridden->thisComputersAddresses ? overridden->thisComputersAddresses()
                                                                : ThisMac::interfaceAddresses();
    }

    // Why this hop may not use a connection to the address, or nothing when it may. A hop reached
    // through a redirect goes to no kind of address nearer than the one the hop that sent it was
    // connected at (AddressKind): the redirect's refusal. A request to this computer reaches it
    // alone: the offline refusal, as the request was let through as staying on this computer.
    std::optional<NetworkRefusal> refusalAt(const QString& address) const
    {
        const auto nearer = [&] {
            const std::optional<AddressKind> kind = addressKind(address, thisComputersAddresses());
            return !kind || !mayRedirect(*sentFrom_, *kind);
        };
        if (sentFrom_ && nearer()) {
            qCInfo(coreLog, "A redirect to a nearer address refused, by the address it connects to");
            return NetworkRefusal{request_.purpose, decodedHost(request_.url),
                                  NetworkRefusal::Reason::redirect};
        }
        if (thisComputer_ && (address.isEmpty() || !ThisMac::isHost(address)))
            return NetworkRefusal{request_.purpose, decodedHost(request_.url),
                                  NetworkRefusal::Reason::offline};
        return std::nullopt;
    }

    // The address as text; empty when it is neither IPv4 nor IPv6.
    static QString addressText(const curl_sockaddr& address)
    {
        char text[INET6_ADDRSTRLEN] = {};
        const void* bytes = nullptr;
        if (address.family == AF_INET && address.addrlen >= sizeof(sockaddr_in))
            bytes = &reinterpret_cast<const sockaddr_in*>(&address.addr)->sin_addr;
        else if (address.family == AF_INET6 && address.addrlen >= sizeof(sockaddr_in6))
            bytes = &reinterpret_cast<const sockaddr_in6*>(&address.addr)->sin6_addr;
        return bytes && inet_ntop(address.family, bytes, text, sizeof text) ? QString::fromLatin1(text) : QString();
    }

    void touch() { lastActivity_ = Clock::now(); }

    std::int64_t answerLimit() const
    {
        return request_.answerLimit.value_or(mode_ == Mode::download ? NetworkRequest::defaultDownloadLimit
                                                                     : NetworkRequest::defaultAnswerLimit);
    }

    // Notes how the request ends, from within one of curl's callbacks; the returned count stops
    // the transfer.
    size_t settle(TransportResult<NetworkAnswer> result)
    {
        if (!outcome_)
            outcome_ = std::move(result);
        return 0;
    }
    size_t settle(TransportFailure failure) { return settle(TransportResult<NetworkAnswer>(std::unexpected(std::move(failure)))); }
    size_t refuseHead() { return settle(URLError{URLError::badServerResponse}); }
    size_t tooLarge() { return settle(URLError{URLError::dataLengthExceedsMaximum}); }

    // One line of a head (interim ones and trailers included), with its line break. The whole head
    // of a hop is held to the request's bounds, in bytes and in fields.
    size_t header(const char* data, size_t size)
    {
        touch();
        headBytes_ += static_cast<std::int64_t>(size);
        if (headBytes_ > request_.headLimit)
            return refuseHead();
        QByteArray line(data, static_cast<qsizetype>(size));
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        if (line.startsWith("HTTP/")) {
            const qsizetype space = line.indexOf(' ');
            status_ = space < 0 ? 0 : line.mid(space + 1, 3).toInt();
            location_.clear();
            codings_.clear();
            transferCodings_.clear();
            transferCodingMissing_ = false;
            contentLength_ = -1;
            lengthUnreadable_ = false;
            field_.clear();
            fieldText_.clear();
            return size;
        }
        if (line.isEmpty()) {
            readField();
            if (headDone_ || (status_ >= 100 && status_ < 200))
                return size;
            headDone_ = true;
            curl_easy_getinfo(easy_, CURLINFO_OS_ERRNO, &systemErrorAtHead_);
            return headEnded() ? size : 0;
        }
        // A line that starts with whitespace is an obsolete fold: it goes on with the field before,
        // its value joined to that one's by a space (RFC 9112, 5.2), as curl reads it. curl reads
        // no fold into a length or the transfer codings, nor one before any field.
        if (line.front() == ' ' || line.front() == '\t') {
            if (headDone_)
                return size;
            if (field_.isEmpty() || field_ == "content-length" || field_ == "transfer-encoding")
                return refuseHead();
            fieldText_ += ' ' + line.trimmed();
            return size;
        }
        if (++headFields_ > request_.headFieldLimit)
            return refuseHead();
        if (headDone_)
            return size; // a trailer: it says nothing of where the answer ends
        // A field is a name, a colon and its value. Whitespace before the colon would make a field
        // curl takes otherwise than this reader: a length one of them counts and the other ignores.
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !isToken(QByteArrayView(line).first(colon)))
            return refuseHead();
        readField();
        field_ = line.left(colon).toLower();
        fieldText_ = line.mid(colon + 1).trimmed();
        return size;
    }

    // The head's last field, whole once the next line is no fold that goes on with it.
    void readField()
    {
        const QByteArray name = std::exchange(field_, {});
        const QByteArray value = std::exchange(fieldText_, {});
        if (name == "location") {
            location_ = value;
        } else if (name == "content-encoding") {
            // Several fields list their codings one after another, as one field would.
            for (const QByteArray& coding : value.split(',')) {
                if (const QByteArray c = coding.trimmed().toLower(); !c.isEmpty())
                    codings_.append(c);
            }
        } else if (name == "content-length") {
            // Two lengths leave where the answer ends unknown: waiting for the longer could take
            // until the time limit, and curl takes the last. Judged once the head is whole, as
            // chunked framing sets any length aside.
            const std::optional<std::int64_t> length = statedLength(value);
            if (!length || (contentLength_ >= 0 && *length != contentLength_))
                lengthUnreadable_ = true;
            else
                contentLength_ = *length;
        } else if (name == "transfer-encoding") {
            // A field that names no coding is no transfer coding (RFC 9112, 6.1), yet curl sets
            // the length aside for it, and takes the answer's end at the connection's close.
            const qsizetype before = transferCodings_.size();
            for (const QByteArray& coding : value.split(',')) {
                if (const QByteArray c = coding.trimmed().toLower(); !c.isEmpty())
                    transferCodings_.append(c);
            }
            transferCodingMissing_ = transferCodingMissing_ || transferCodings_.size() == before;
        }
    }

    // Whether where the answer ends is known as curl knows it (RFC 9112, 6.3): chunked framing
    // alone, which sets any length aside, or one length. Another transfer coding leaves the end
    // at the connection's close, which a server that keeps it open never gives.
    bool framed()
    {
        if (transferCodingMissing_)
            return false;
        if (!transferCodings_.isEmpty()) {
            if (transferCodings_ != QByteArrayList{QByteArrayLiteral("chunked")})
                return false;
            chunked_ = true;
            contentLength_ = -1;
            return true;
        }
        return !lengthUnreadable_;
    }

    // The head is whole; false when the request ends here.
    bool headEnded()
    {
        if (!framed()) {
            refuseHead();
            return false;
        }
        redirecting_ = isRedirectStatus(status_) && !location_.isEmpty();
        if (mode_ == Mode::lines && !redirecting_ && !isSuccess(status_)) {
            settle(NetworkAnswer{{}, status_});
            return false;
        }
        // An answer read whole, or a download, that announces more than its limit is not read at all.
        if (mode_ != Mode::lines && contentLength_ > answerLimit() && !redirecting_) {
            tooLarge();
            return false;
        }
        if (!codings_.isEmpty()) {
            unpacking_.emplace();
            undecodable_ = !std::all_of(codings_.begin(), codings_.end(),
                                        [this](const QByteArray& coding) { return unpacking_->add(coding); });
            if (undecodable_ || unpacking_->empty())
                unpacking_.reset();
        }
        return true;
    }

    size_t body(const char* data, size_t size)
    {
        touch();
        if (outcome_)
            return 0;
        if (redirecting_ && mode_ != Mode::data)
            return size;
        // A body in a coding the app did not ask for is never taken as it stands; one that is not
        // read (a download's or a stream's with an error status, a redirect's that is followed) is
        // not judged.
        if (undecodable_ && (mode_ == Mode::data || isSuccess(status_)))
            return redirecting_ ? size : settle(URLError{URLError::cannotDecodeContentData});
        if (!unpacking_) {
            take(data, size);
            return outcome_ ? 0 : size;
        }
        const unpacking::Unpacker::Fed fed =
            unpacking_->feed(data, size, [this](const char* piece, std::size_t n) { return take(piece, n); });
        const bool tooLarge = outcome_ && !*outcome_
                              && outcome_->error() == TransportFailure(URLError{URLError::dataLengthExceedsMaximum});
        if (fed == unpacking::Unpacker::Fed::undecodable || (tooLarge && unpacking_->restIsBomb()))
            outcome_ = TransportResult<NetworkAnswer>(std::unexpected(URLError{URLError::cannotDecodeContentData}));
        return outcome_ ? 0 : size;
    }

    // One piece of the answer's body as it stands unpacked; false once the request ends.
    bool take(const char* data, std::size_t size)
    {
        const auto n = static_cast<std::int64_t>(size);
        switch (mode_) {
        case Mode::data:
            if (body_.size() + n > answerLimit()) {
                tooLarge();
                return false;
            }
            // Grown by doubling, but never past the limit.
            if (body_.size() + n > body_.capacity())
                body_.reserve(std::min<std::int64_t>(answerLimit(),
                                                     std::max<std::int64_t>(2 * body_.capacity(), body_.size() + n)));
            body_.append(data, static_cast<qsizetype>(size));
            break;
        case Mode::lines:
            if (isSuccess(status_))
                readLines(QByteArrayView(data, static_cast<qsizetype>(size)), false);
            break;
        case Mode::download:
            if (isSuccess(status_))
                write(data, n);
            break;
        }
        return !outcome_;
    }

    void readLines(QByteArrayView chunk, bool atEnd)
    {
        lineBuffer_.append(chunk);
        qsizetype from = 0;
        for (;;) {
            const qsizetype newline = lineBuffer_.indexOf('\n', from);
            if (newline < 0)
                break;
            if (newline - from > answerLimit())
                return void(tooLarge());
            QByteArray line = lineBuffer_.mid(from, newline - from);
            if (line.endsWith('\r'))
                line.chop(1);
            from = newline + 1;
            if (!each(line))
                return void(settle(LinesStopped{}));
        }
        lineBuffer_.remove(0, from);
        if (lineBuffer_.size() > answerLimit())
            return void(tooLarge());
        if (atEnd && !lineBuffer_.isEmpty()) {
            QByteArray line = std::exchange(lineBuffer_, {});
            if (line.endsWith('\r'))
                line.chop(1);
            if (!each(line))
                settle(LinesStopped{});
        }
    }

    void write(const char* data, std::int64_t size)
    {
        if (written_ + size > answerLimit())
            return void(tooLarge());
        if (!temp_) {
            const QFileInfo target(destination);
            temp_ = std::make_unique<QTemporaryFile>(target.absolutePath() + QStringLiteral("/.") + target.fileName()
                                                     + QStringLiteral(".XXXXXX.download"));
            if (!temp_->open())
                return void(settle(ModelDownloadError{ModelDownloadError::Disk{errorLogText(PosixError{errno ? errno : EIO})}}));
        }
        std::int64_t left = size;
        while (left > 0) {
            const ssize_t n = ::write(temp_->handle(), data, static_cast<size_t>(left));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return void(settle(ModelDownloadError{ModelDownloadError::Disk{errorLogText(PosixError{errno})}}));
            }
            data += n;
            left -= n;
        }
        written_ += size;
        if (progress)
            progress(written_);
    }

    // A transfer that ended without a whole HTTP answer.
    void endFailed(CURLcode code)
    {
        long verify = verifyOk;
        curl_easy_getinfo(easy_, CURLINFO_SSL_VERIFYRESULT, &verify);
        // An answer curl could not read, not a connection lost nor a server not reached: a head
        // line longer than curl's own bound, refused before the head's count could (out of memory
        // up to curl 8.5), a head or trailer past curl's bounds (too large from 8.6 on), a line of
        // a head or trailer curl cannot keep as a field (a bad argument to its own store of them),
        // or a chunked body whose framing or trailer breaks: a receive error after a whole head of
        // chunked framing that no error of the system's caused, as a connection lost would have.
        // curl keeps the last system error of the transfer, which may be a refused attempt at
        // another address before the one that answered: only one set since the head is the
        // receive's.
        long systemError = 0;
        curl_easy_getinfo(easy_, CURLINFO_OS_ERRNO, &systemError);
        if ((code == CURLE_OUT_OF_MEMORY && !headDone_) || code == curlTooLarge
            || (code == CURLE_BAD_FUNCTION_ARGUMENT && status_ != 0)
            || (code == CURLE_RECV_ERROR && headDone_ && chunked_ && systemError == systemErrorAtHead_))
            return end(URLError{URLError::badServerResponse});
        const URLError error = urlErrorOf(code, verify);
        if (mode_ == Mode::download && error.code == URLError::badServerResponse)
            return end(ModelDownloadError{ModelDownloadError::Status{0}});
        end(error);
    }

    // Builds the request the redirect proposes and asks the decision; true when it was followed.
    bool redirect()
    {
        const QUrl location = request_.url.resolved(QUrl::fromEncoded(location_));
        NetworkRequest proposed = request_;
        proposed.url = location;
        const QByteArray method = request_.effectiveMethod();
        if ((status_ == 303 && method != "HEAD") || ((status_ == 301 || status_ == 302) && method == "POST")) {
            proposed.method = QByteArrayLiteral("GET");
            proposed.body.reset();
            proposed.removeHeader("Content-Type");
            proposed.removeHeader("Content-Length");
        }
        if (URLOrigin(location) != URLOrigin(request_.url))
            proposed.removeHeader("Authorization");
        if (!follows_(proposed, request_.url))
            return false;
        if (++hops_ > CurlTransport::maximumRedirects) {
            end(URLError{URLError::httpTooManyRedirects});
            return true;
        }
        // The hop that sent this one is judged by the address it was connected at, not by its name;
        // as no hop goes nearer than its sender, nor does any later one.
        const AddressKind sender =
            addressKind(connectedAt_, thisComputersAddresses()).value_or(AddressKind::publicNetwork);
        sentFrom_ = std::max(sender, sentFrom_.value_or(AddressKind::thisComputer));
        connectedAt_.clear();
        dropEasy();
        request_ = std::move(proposed);
        send();
        return true;
    }

    void finishDownload()
    {
        if (!isSuccess(status_))
            return end(ModelDownloadError{ModelDownloadError::Status{status_}});
        if (!temp_)
            write(nullptr, 0);
        if (outcome_)
            return end(std::move(*outcome_));
        if (::fsync(temp_->handle()) != 0)
            return end(ModelDownloadError{ModelDownloadError::Disk{errorLogText(PosixError{errno})}});
        const QByteArray from = QFile::encodeName(temp_->fileName());
        const QByteArray to = QFile::encodeName(destination);
        if (::rename(from.constData(), to.constData()) != 0)
            return end(ModelDownloadError{ModelDownloadError::Disk{errorLogText(PosixError{errno})}});
        temp_->setAutoRemove(false);
        temp_.reset();
        end(NetworkAnswer{{}, status_});
    }

    void dropEasy()
    {
        if (added_)
            curl_multi_remove_handle(multi_, easy_);
        added_ = false;
        if (easy_)
            curl_easy_cleanup(std::exchange(easy_, nullptr));
        if (headers_)
            curl_slist_free_all(std::exchange(headers_, nullptr));
        if (resolve_)
            curl_slist_free_all(std::exchange(resolve_, nullptr));
    }

    void end(TransportResult<NetworkAnswer> result)
    {
        if (finished_)
            return;
        finished_ = true;
        dropEasy();
        temp_.reset(); // removes a partial download
        Done done = std::move(done_);
        done(std::move(result));
    }
    void end(TransportFailure failure) { end(TransportResult<NetworkAnswer>(std::unexpected(std::move(failure)))); }
    void end(URLError e) { end(TransportFailure(e)); }
    void end(CancellationError e) { end(TransportFailure(e)); }
    void end(ModelDownloadError e) { end(TransportFailure(std::move(e))); }
    void end(NetworkAnswer answer) { end(TransportResult<NetworkAnswer>(std::move(answer))); }

    Mode mode_;
    NetworkRequest request_;
    RedirectDecision follows_;
    CancellationToken token_;
    Done done_;
    CURLM* multi_ = nullptr;
    CURL* easy_ = nullptr;
    curl_slist* headers_ = nullptr;
    curl_slist* resolve_ = nullptr;
    bool added_ = false;
    bool thisComputer_ = false;
    // The kind of address the hop that redirected here was connected at; none for the first hop.
    std::optional<AddressKind> sentFrom_;
    QString connectedAt_;
    QByteArray url_;
    Clock::time_point lastActivity_ = Clock::now();
    std::optional<Clock::time_point> deadline_;
    std::optional<TransportResult<NetworkAnswer>> outcome_;
    std::optional<unpacking::Unpacking> unpacking_;
    QByteArray body_;
    QByteArray lineBuffer_;
    QByteArray location_;
    // The head's last field, which a fold goes on with: its name, lower-cased, and its value so far.
    QByteArray field_;
    QByteArray fieldText_;
    QByteArrayList codings_;
    QByteArrayList transferCodings_;
    std::unique_ptr<QTemporaryFile> temp_;
    std::int64_t contentLength_ = -1;
    std::int64_t headBytes_ = 0;
    std::int64_t written_ = 0;
    curl_off_t uploaded_ = 0;
    int headFields_ = 0;
    int status_ = 0;
    // The transfer's last system error as its head ended.
    long systemErrorAtHead_ = 0;
    int hops_ = 0;
    bool headDone_ = false;
    bool lengthUnreadable_ = false;
    bool transferCodingMissing_ = false;
    bool chunked_ = false;
    bool redirecting_ = false;
    bool undecodable_ = false;
    bool finished_ = false;
};

// Whether the transport has shut down, and its thread once made. Sending and shutting down
// take the lock in turn, so a request is either handed to the thread before it ends or refused.
struct TransportState {
    std::mutex mutex;
    bool closed = false;
    CurlNetworkThread* thread = nullptr;

    static TransportState& instance()
    {
        static TransportState* state = new TransportState;
        return *state;
    }
};

// The caller's promise, answered once: by the job, or with a cancellation when its last
// holder goes without an answer (a request never handed to the network thread).
template <class T>
class Answer {
public:
    using Adapt = std::function<TransportResult<T>(TransportResult<NetworkAnswer>)>;

    explicit Answer(Adapt adapt) : adapt_(std::move(adapt)) { promise_.start(); }
    ~Answer() { give(TransportResult<NetworkAnswer>(std::unexpected(TransportFailure(URLError{URLError::cancelled})))); }
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;

    QFuture<TransportResult<T>> future() { return promise_.future(); }
    void give(TransportResult<NetworkAnswer> result)
    {
        if (given_.exchange(true))
            return;
        promise_.addResult(adapt_(std::move(result)));
        promise_.finish();
    }

private:
    QPromise<TransportResult<T>> promise_;
    Adapt adapt_;
    std::atomic_bool given_{false};
};

template <class T, class Adapt>
QFuture<TransportResult<T>> run(TransferJob::Mode mode, const NetworkRequest& request, RedirectDecision follows,
                                CancellationToken token, std::chrono::milliseconds unstatedDeadline,
                                std::shared_ptr<const CurlTransport::Overridden> overridden, Adapt adapt,
                                std::function<void(TransferJob&)> setUp = {})
{
    auto answer = std::make_shared<Answer<T>>(std::move(adapt));
    QFuture<TransportResult<T>> future = answer->future();
    TransportState& state = TransportState::instance();
    std::lock_guard lock(state.mutex);
    // After shut-down, or with no application object whose end would shut the transport down,
    // the request ends at once.
    if (state.closed || !QCoreApplication::instance())
        return future;
    // Cancelling the returned future stops the transfer as the token does.
    const CancellationToken stops = CancellationToken::following(QFuture<void>(future), std::move(token));
    if (!state.thread)
        state.thread = new CurlNetworkThread;
    auto job = std::make_unique<TransferJob>(mode, request, std::move(follows), stops,
                                             [answer](TransportResult<NetworkAnswer> result) { answer->give(std::move(result)); });
    job->unstatedDeadline = unstatedDeadline;
    job->overridden = std::move(overridden);
    if (setUp)
        setUp(*job);
    state.thread->add(std::move(job));
    return future;
}

// Registered with every application object, so the transport shuts down before the object is
// gone even when its first request comes while the object is being destroyed.
void closeWithTheApplication()
{
    qAddPostRoutine(&CurlTransport::shutDown);
}
Q_COREAPP_STARTUP_FUNCTION(closeWithTheApplication)

} // namespace

void CurlTransport::shutDown()
{
    TransportState& state = TransportState::instance();
    CurlNetworkThread* thread = nullptr;
    {
        std::lock_guard lock(state.mutex);
        if (state.closed)
            return;
        state.closed = true;
        thread = state.thread;
    }
    if (thread)
        thread->stop();
    // Blocking calls on the network pool wait on requests, which have now ended; they finish
    // here rather than run on while the application object is torn down around them.
    networkPool()->waitForDone();
}

URLError urlErrorOf(int curlCode, long verifyResult)
{
    switch (curlCode) {
    case CURLE_OK: return {0};
    case CURLE_URL_MALFORMAT: return {URLError::badURL};
    case CURLE_UNSUPPORTED_PROTOCOL: // a peer that answers without an HTTP status line
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
    case CURLE_QUIC_CONNECT_ERROR:
    case curlTooLarge: return {URLError::badServerResponse};
    case CURLE_COULDNT_RESOLVE_HOST: return {URLError::cannotFindHost};
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_PROXY: return {URLError::cannotConnectToHost};
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR: return {URLError::networkConnectionLost};
    case CURLE_OPERATION_TIMEDOUT: return {URLError::timedOut};
    case CURLE_BAD_CONTENT_ENCODING: return {URLError::cannotDecodeContentData};
    case CURLE_INTERFACE_FAILED: return {URLError::notConnectedToInternet};
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        switch (verifyResult) {
        case certHasExpired: return {URLError::serverCertificateHasBadDate};
        case certNotYetValid: return {URLError::serverCertificateNotYetValid};
        case unableToGetIssuerCert:
        case unableToGetIssuerCertLocally:
        case selfSignedCertInChain: return {URLError::serverCertificateHasUnknownRoot};
        case verifyOk:
            // The chain verified but the certificate does not name the server.
            return {curlCode == CURLE_PEER_FAILED_VERIFICATION ? URLError::serverCertificateUntrusted
                                                               : URLError::secureConnectionFailed};
        default: return {URLError::serverCertificateUntrusted};
        }
    default: return {URLError::unknown};
    }
}

std::optional<URLError> addressError(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return URLError{URLError::badURL};
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return URLError{URLError::unsupportedURL};
    return std::nullopt;
}

CurlTransport::CurlTransport(std::chrono::milliseconds unstatedDeadline, const Overrides& overrides)
    : unstatedDeadline_(unstatedDeadline)
{
    if (overrides.resolve.isEmpty() && overrides.certificateAuthorities.isEmpty() && !overrides.thisComputersAddresses)
        return;
    auto overridden = std::make_shared<Overridden>();
    overridden->resolve = overrides.resolve;
    overridden->certificateAuthorities = QFile::encodeName(overrides.certificateAuthorities);
    overridden->thisComputersAddresses = overrides.thisComputersAddresses;
    // Names the overrides give stay out of the cache every other transfer reads.
    overridden->names.reset(curl_share_init());
    curl_share_setopt(overridden->names.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    overridden_ = std::move(overridden);
}

const std::shared_ptr<CurlTransport>& CurlTransport::shared()
{
    static const std::shared_ptr<CurlTransport> transport = std::make_shared<CurlTransport>();
    return transport;
}

QFuture<TransportResult<NetworkAnswer>> CurlTransport::data(const NetworkRequest& request, RedirectDecision follows,
                                                            CancellationToken token)
{
    return run<NetworkAnswer>(TransferJob::Mode::data, request, std::move(follows), std::move(token),
                              unstatedDeadline_, overridden_, [](TransportResult<NetworkAnswer> r) { return r; });
}

QFuture<TransportResult<void>> CurlTransport::download(const NetworkRequest& request, const QString& destination,
                                                       RedirectDecision follows, DownloadProgress progress,
                                                       CancellationToken token)
{
    return run<void>(
        TransferJob::Mode::download, request, std::move(follows), std::move(token), unstatedDeadline_, overridden_,
        [](TransportResult<NetworkAnswer> r) -> TransportResult<void> {
            if (!r)
                return std::unexpected(r.error());
            return {};
        },
        [destination, progress = std::move(progress)](TransferJob& job) {
            job.destination = destination;
            job.progress = progress;
        });
}

QFuture<TransportResult<int>> CurlTransport::lines(const NetworkRequest& request, RedirectDecision follows,
                                                   LineHandler each, CancellationToken token)
{
    return run<int>(
        TransferJob::Mode::lines, request, std::move(follows), std::move(token), unstatedDeadline_, overridden_,
        [](TransportResult<NetworkAnswer> r) -> TransportResult<int> {
            if (!r)
                return std::unexpected(r.error());
            return r->status;
        },
        [each = std::move(each)](TransferJob& job) { job.each = each; });
}

} // namespace vesmar
