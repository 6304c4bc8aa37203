#include "QtNetworkTransport.h"

#include "network/OffMacModel.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxyFactory>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace vesmar {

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

// Keeps nothing: no cookie is stored or sent.
class NoCookies final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// Leaves the proxy to each connection's socket, which finds none, as the access manager's own
// lookup would. Qt then reads a plain-http answer through a buffered socket, 64 kB at a time,
// so its HTTP thread comes back to its events between reads and takes up a reply's read buffer
// size whenever that arrives. With no proxy at all Qt reads an unbuffered socket for as long as
// the peer keeps data coming, and a size that arrives after the answer has started is only seen
// when it ends.
class ProxyLeftToTheSocket final : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery&) override
    {
        return {QNetworkProxy(QNetworkProxy::DefaultProxy)};
    }
};

// A request's body as Qt reads it: on the reply's thread, when Qt's HTTP thread is ready to send
// it. That thread has then made its side of the reply, which takes a read buffer size only from
// then on, and reads no answer before the body is sent; the first read hands the size over.
class RequestBody final : public QIODevice {
public:
    explicit RequestBody(QByteArray bytes) : bytes_(std::move(bytes)) { open(QIODevice::ReadOnly); }
    void onFirstRead(std::function<void()> call) { firstRead_ = std::move(call); }
    bool isSequential() const override { return false; }
    qint64 size() const override { return bytes_.size(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (firstRead_)
            std::exchange(firstRead_, {})();
        const qint64 n = std::min<qint64>(maxSize, bytes_.size() - pos());
        if (n <= 0)
            return 0;
        std::memcpy(data, bytes_.constData() + pos(), static_cast<size_t>(n));
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray bytes_;
    std::function<void()> firstRead_;
};

// The network thread and its access manager, made on first use and ended when the
// application object goes away.
class NetworkThread {
public:
    static NetworkThread& instance()
    {
        static NetworkThread* thread = new NetworkThread;
        return *thread;
    }

    // Only on the network thread.
    QNetworkAccessManager* manager() const { return manager_; }
    QObject* context() { return &anchor_; }

private:
    NetworkThread()
    {
        thread_.setObjectName(QStringLiteral("vesmar.network"));
        anchor_.moveToThread(&thread_);
        thread_.start();
        QMetaObject::invokeMethod(
            &anchor_,
            [this] {
                manager_ = new QNetworkAccessManager;
                manager_->setCache(nullptr);
                manager_->setCookieJar(new NoCookies(manager_));
                manager_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
                manager_->setStrictTransportSecurityEnabled(false);
                manager_->setProxyFactory(new ProxyLeftToTheSocket);
            },
            Qt::BlockingQueuedConnection);
    }

    friend class vesmar::QtNetworkTransport;

    QThread thread_;
    QObject anchor_;
    QNetworkAccessManager* manager_ = nullptr;
};

// Whether the transport has shut down, and its thread once made. Sending and shutting down
// take the lock in turn, so a request is either handed to the thread before it ends or refused.
struct TransportState {
    std::mutex mutex;
    bool closed = false;
    NetworkThread* thread = nullptr;

    static TransportState& instance()
    {
        static TransportState* state = new TransportState;
        return *state;
    }
};

// How much of an answer Qt holds unread before it stops reading from the connection.
constexpr qint64 readBufferBytes = qint64{1} << 20;
// How much is taken from a reply at a time: what Qt unpacks from a compressed answer is judged
// piece by piece, never held whole.
constexpr qint64 readPieceBytes = qint64{64} << 10;

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Errors Qt reports for an HTTP status; the answer itself is then what counts.
bool isStatusError(QNetworkReply::NetworkError error)
{
    const int code = error;
    return (code >= 201 && code <= 299) || code == QNetworkReply::ProtocolInvalidOperationError
        || (code >= 401 && code <= 499);
}

// Whether the reply ended with an HTTP answer: a status and no error, or an error that only
// reports a status of 400 or more. Qt reports other failures in the same ranges (a compressed
// answer that does not unpack is 299) beside a status below 400; they are failed transfers.
bool isAnswer(const QVariant& status, QNetworkReply::NetworkError error)
{
    return status.isValid() && (error == QNetworkReply::NoError || (status.toInt() >= 400 && isStatusError(error)));
}

// One request with its redirects, living on the network thread as a child of its anchor.
class TransferJob final : public QObject {
public:
    enum class Mode { data, lines, download };
    using Done = std::function<void(TransportResult<NetworkAnswer>)>;

    TransferJob(Mode mode, NetworkRequest request, RedirectDecision follows, CancellationToken token, Done done)
        : mode_(mode), request_(std::move(request)), follows_(std::move(follows)), token_(std::move(token)),
          done_(std::move(done))
    {
        idle_.setSingleShot(true);
        connect(&idle_, &QTimer::timeout, this, [this] { end(URLError{URLError::timedOut}); });
        deadline_.setSingleShot(true);
        connect(&deadline_, &QTimer::timeout, this, [this] { end(URLError{URLError::timedOut}); });
        cancelPoll_.setInterval(20);
        connect(&cancelPoll_, &QTimer::timeout, this, [this] {
            if (token_.isCancelled())
                end(CancellationError{});
        });
    }

    ~TransferJob() override { dropReply(); }

    LineHandler each;
    QString destination;
    DownloadProgress progress;
    std::chrono::milliseconds unstatedDeadline = NetworkRequest::defaultDeadline;

    void start()
    {
        if (token_.isCancelled())
            return end(CancellationError{});
        cancelPoll_.start();
        // A request that states its deadline gets that one; an answer read whole that states
        // none is never cut before its own idle time-out could end it.
        if (const auto deadline = request_.deadline ? request_.deadline
                                  : mode_ == Mode::data ? std::optional(std::max(unstatedDeadline, request_.timeout))
                                                        : std::nullopt)
            deadline_.start(*deadline);
        send();
    }

    // Ends a request still under way when the transport shuts down, while its reply exists.
    void abandon() { end(URLError{URLError::cancelled}); }

private:
    void send()
    {
        const QString scheme = request_.url.scheme().toLower();
        if (!request_.url.isValid() || request_.url.host().isEmpty())
            return end(URLError{URLError::badURL});
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            return end(URLError{URLError::unsupportedURL});
        if (scheme == QLatin1String("http") && !OffMacPlace::sendsPlainHTTP(request_.url))
            return end(URLError{URLError::appTransportSecurityRequiresSecureConnection});

        QNetworkRequest qrequest(request_.url);
        qrequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        qrequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        qrequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        qrequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        qrequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        qrequest.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
        for (const auto& [name, value] : request_.headers)
            qrequest.setRawHeader(name, value);

        body_.clear();
        lineBuffer_.clear();
        sslErrors_.clear();
        status_ = 0;
        written_ = 0;
        temp_.reset();

        QNetworkAccessManager* manager = NetworkThread::instance().manager();
        if (!manager)
            return end(URLError{URLError::cancelled});
        // Qt stops reading from the connection while this much waits unread, so an answer is
        // judged against its limit as it arrives instead of being taken in whole first. Its HTTP
        // thread takes the size only once it has made its side of the reply, so it is set at the
        // first moment after that and before any answer is read: a request without a body starts
        // within sendCustomRequest; one with a body once Qt reads the body.
        const QByteArray method = request_.effectiveMethod();
        if (request_.body && !request_.body->isEmpty()) {
            auto* body = new RequestBody(*request_.body);
            reply_ = manager->sendCustomRequest(qrequest, method, body);
            body->setParent(reply_);
            body->onFirstRead([reply = reply_] {
                if (reply)
                    reply->setReadBufferSize(readBufferBytes);
            });
        } else {
            if (request_.body)
                qrequest.setHeader(QNetworkRequest::ContentLengthHeader, 0);
            reply_ = manager->sendCustomRequest(qrequest, method);
            reply_->setReadBufferSize(readBufferBytes);
        }
        connect(reply_, &QNetworkReply::metaDataChanged, this, &TransferJob::onMetaData);
        connect(reply_, &QNetworkReply::readyRead, this, &TransferJob::onReadyRead);
        connect(reply_, &QNetworkReply::finished, this, &TransferJob::onFinished);
        // A failure that is no HTTP status ends the transfer as soon as Qt reports it, not when
        // the peer stops sending; it may come from within a read, so it is taken up just after.
        connect(reply_, &QNetworkReply::errorOccurred, this, [this](QNetworkReply::NetworkError error) {
            QMetaObject::invokeMethod(
                this,
                [this, error] {
                    if (!finished_ && reply_ && !isAnswer(reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute), error))
                        endFailed(error);
                },
                Qt::QueuedConnection);
        });
        connect(reply_, &QNetworkReply::sslErrors, this, [this](const QList<QSslError>& errors) { sslErrors_ = errors; });
        connect(reply_, &QNetworkReply::uploadProgress, this, [this] { touch(); });
        connect(reply_, &QNetworkReply::downloadProgress, this, [this] { touch(); });
        touch();
    }

    void touch() { idle_.start(request_.timeout); }

    std::int64_t answerLimit() const
    {
        return request_.answerLimit.value_or(mode_ == Mode::download ? NetworkRequest::defaultDownloadLimit
                                                                     : NetworkRequest::defaultAnswerLimit);
    }
    void endTooLarge() { end(URLError{URLError::dataLengthExceedsMaximum}); }
    // A transfer that ended without an HTTP answer.
    void endFailed(QNetworkReply::NetworkError error)
    {
        if (mode_ == Mode::download && error == QNetworkReply::ProtocolFailure)
            return end(ModelDownloadError{ModelDownloadError::Status{0}});
        end(urlErrorOf(error, sslErrors_));
    }

    bool redirecting() const
    {
        return isRedirectStatus(status_) && reply_ && reply_->hasRawHeader("Location");
    }

    void onMetaData()
    {
        touch();
        status_ = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (mode_ == Mode::lines && status_ != 0 && !redirecting() && (status_ < 200 || status_ > 299))
            return end(NetworkAnswer{{}, status_});
        // An answer read whole, or a download, that announces more than its limit is not read at all.
        const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
        if (mode_ != Mode::lines && length.isValid() && length.toLongLong() > answerLimit() && !redirecting())
            return endTooLarge();
    }

    void onReadyRead()
    {
        touch();
        // Piece by piece, each judged before the next is taken: an answer that unpacks to more
        // than its limit is refused as the unpacked bytes pass it.
        while (reply_ && !finished_) {
            const qint64 room = mode_ == Mode::data ? answerLimit() - body_.size() + 1 : readPieceBytes;
            const QByteArray chunk = reply_->read(std::min(readPieceBytes, room));
            if (chunk.isEmpty())
                return;
            if (redirecting() && mode_ != Mode::data)
                continue;
            switch (mode_) {
            case Mode::data:
                if (body_.size() + chunk.size() > answerLimit())
                    return endTooLarge();
                // Grown by doubling, but never past the limit.
                if (body_.size() + chunk.size() > body_.capacity())
                    body_.reserve(std::min<std::int64_t>(
                        answerLimit(), std::max<std::int64_t>(2 * body_.capacity(), body_.size() + chunk.size())));
                body_ += chunk;
                break;
            case Mode::lines:
                if (status_ >= 200 && status_ <= 299)
                    readLines(chunk, false);
                break;
            case Mode::download:
                if (status_ >= 200 && status_ <= 299)
                    write(chunk);
                break;
            }
        }
    }

    void readLines(const QByteArray& chunk, bool atEnd)
    {
        lineBuffer_ += chunk;
        qsizetype from = 0;
        for (;;) {
            const qsizetype newline = lineBuffer_.indexOf('\n', from);
            if (newline < 0)
                break;
            if (newline - from > answerLimit())
                return endTooLarge();
            QByteArray line = lineBuffer_.mid(from, newline - from);
            if (line.endsWith('\r'))
                line.chop(1);
            from = newline + 1;
            if (!each(line))
                return end(LinesStopped{});
        }
        lineBuffer_.remove(0, from);
        if (lineBuffer_.size() > answerLimit())
            return endTooLarge();
        if (atEnd && !lineBuffer_.isEmpty()) {
            QByteArray line = std::exchange(lineBuffer_, {});
            if (line.endsWith('\r'))
                line.chop(1);
            if (!each(line))
                return end(LinesStopped{});
        }
    }

    void write(const QByteArray& chunk)
    {
        if (written_ + chunk.size() > answerLimit())
            return endTooLarge();
        if (!temp_) {
            const QFileInfo target(destination);
            temp_ = std::make_unique<QTemporaryFile>(target.absolutePath() + QStringLiteral("/.") + target.fileName()
                                                     + QStringLiteral(".XXXXXX.download"));
            if (!temp_->open())
                return end(ModelDownloadError{ModelDownloadError::Disk{errorLogText(PosixError{errno ? errno : EIO})}});
        }
        const char* data = chunk.constData();
        qsizetype left = chunk.size();
        while (left > 0) {
            const ssize_t n = ::write(temp_->handle(), data, static_cast<size_t>(left));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return end(ModelDownloadError{ModelDownloadError::Disk{errorLogText(PosixError{errno})}});
            }
            data += n;
            left -= n;
        }
        written_ += chunk.size();
        if (progress)
            progress(written_);
    }

    void onFinished()
    {
        if (finished_ || !reply_)
            return;
        if (reply_->bytesAvailable() > 0)
            onReadyRead();
        if (finished_)
            return;
        const QNetworkReply::NetworkError error = reply_->error();
        const QVariant statusValue = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        status_ = statusValue.toInt();
        if (!isAnswer(statusValue, error))
            return endFailed(error);
        if (isRedirectStatus(status_) && reply_->hasRawHeader("Location")) {
            if (redirect())
                return;
        }
        switch (mode_) {
        case Mode::data:
            return end(NetworkAnswer{std::move(body_), status_});
        case Mode::lines:
            if (status_ >= 200 && status_ <= 299)
                readLines({}, true);
            if (!finished_)
                end(NetworkAnswer{{}, status_});
            return;
        case Mode::download:
            return finishDownload();
        }
    }

    // Builds the request the redirect proposes and asks the decision; true when it was
    // followed.
    bool redirect()
    {
        const QUrl location = reply_->url().resolved(QUrl::fromEncoded(reply_->rawHeader("Location")));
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
        if (++hops_ > QtNetworkTransport::maximumRedirects) {
            end(URLError{URLError::httpTooManyRedirects});
            return true;
        }
        dropReply();
        request_ = std::move(proposed);
        send();
        return true;
    }

    void finishDownload()
    {
        if (status_ < 200 || status_ > 299)
            return end(ModelDownloadError{ModelDownloadError::Status{status_}});
        if (!temp_)
            write({});
        if (finished_)
            return;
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

    void dropReply()
    {
        if (!reply_)
            return;
        QNetworkReply* reply = reply_.data();
        reply_.clear();
        reply->disconnect(this);
        if (reply->isRunning())
            reply->abort();
        reply->deleteLater();
    }

    void end(TransportResult<NetworkAnswer> result)
    {
        if (finished_)
            return;
        finished_ = true;
        idle_.stop();
        deadline_.stop();
        cancelPoll_.stop();
        dropReply();
        temp_.reset(); // removes a partial download
        Done done = std::move(done_);
        deleteLater();
        done(std::move(result));
    }

    void end(TransportFailure failure) { end(TransportResult<NetworkAnswer>(std::unexpected(std::move(failure)))); }
    void end(URLError e) { end(TransportFailure(e)); }
    void end(CancellationError e) { end(TransportFailure(e)); }
    void end(LinesStopped e) { end(TransportFailure(e)); }
    void end(ModelDownloadError e) { end(TransportFailure(std::move(e))); }
    void end(NetworkAnswer answer) { end(TransportResult<NetworkAnswer>(std::move(answer))); }

    Mode mode_;
    NetworkRequest request_;
    RedirectDecision follows_;
    CancellationToken token_;
    Done done_;
    // Guarded: the access manager deletes its replies when it goes, jobs or not.
    QPointer<QNetworkReply> reply_;
    QTimer idle_;
    QTimer deadline_;
    QTimer cancelPoll_;
    QByteArray body_;
    QByteArray lineBuffer_;
    QList<QSslError> sslErrors_;
    std::unique_ptr<QTemporaryFile> temp_;
    std::int64_t written_ = 0;
    int status_ = 0;
    int hops_ = 0;
    bool finished_ = false;
};

// The caller's promise, answered once: by the job, or with a cancellation when its last
// holder goes without an answer (a job never started because the network thread ended, or
// one deleted with its parent).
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
                                CancellationToken token, std::chrono::milliseconds unstatedDeadline, Adapt adapt,
                                std::function<void(TransferJob&)> setUp = {})
{
    auto answer = std::make_shared<Answer<T>>(std::move(adapt));
    QFuture<TransportResult<T>> future = answer->future();
    // Cancelling the returned future stops the transfer as the token does.
    const CancellationToken stops = CancellationToken::following(
        [token, watched = QFuture<void>(future)] { return token.isCancelled() || watched.isCanceled(); });
    TransportState& state = TransportState::instance();
    std::unique_lock lock(state.mutex);
    // After shut-down, or with no application object to run the network thread's events,
    // nothing would ever answer: the request ends at once.
    if (state.closed || !QCoreApplication::instance()) {
        lock.unlock();
        answer.reset();
        return future;
    }
    NetworkThread& thread = NetworkThread::instance();
    state.thread = &thread;
    QMetaObject::invokeMethod(
        thread.context(),
        [=, &thread]() mutable {
            auto* job = new TransferJob(mode, request, std::move(follows), stops,
                                        [answer](TransportResult<NetworkAnswer> result) { answer->give(std::move(result)); });
            job->setParent(thread.context());
            job->unstatedDeadline = unstatedDeadline;
            if (setUp)
                setUp(*job);
            job->start();
        },
        Qt::QueuedConnection);
    return future;
}

// Registered with every application object, so the transport shuts down before the object is
// gone even when its first request comes while the object is being destroyed.
void closeWithTheApplication()
{
    qAddPostRoutine(&QtNetworkTransport::shutDown);
}
Q_COREAPP_STARTUP_FUNCTION(closeWithTheApplication)

} // namespace

void QtNetworkTransport::shutDown()
{
    TransportState& state = TransportState::instance();
    NetworkThread* self = nullptr;
    {
        std::lock_guard lock(state.mutex);
        if (state.closed)
            return;
        state.closed = true;
        self = state.thread;
    }
    if (self)
        QMetaObject::invokeMethod(
            &self->anchor_,
            [self] {
                // Requests still under way end first, while the manager and their replies exist.
                for (QObject* child : self->anchor_.children())
                    if (auto* job = dynamic_cast<TransferJob*>(child))
                        job->abandon();
                delete std::exchange(self->manager_, nullptr);
            },
            Qt::BlockingQueuedConnection);
    // Blocking calls on the network pool wait on requests, which now end at once; they finish
    // here rather than run on while the application object is torn down around them.
    networkPool()->waitForDone();
    if (self) {
        self->thread_.quit();
        self->thread_.wait();
    }
}

URLError urlErrorOf(QNetworkReply::NetworkError error, const QList<QSslError>& sslErrors)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError: return {URLError::cannotConnectToHost};
    case QNetworkReply::RemoteHostClosedError: return {URLError::networkConnectionLost};
    case QNetworkReply::HostNotFoundError: return {URLError::cannotFindHost};
    case QNetworkReply::TimeoutError: return {URLError::timedOut};
    case QNetworkReply::OperationCanceledError: return {URLError::cancelled};
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError: return {URLError::notConnectedToInternet};
    case QNetworkReply::TooManyRedirectsError: return {URLError::httpTooManyRedirects};
    case QNetworkReply::InsecureRedirectError: return {URLError::appTransportSecurityRequiresSecureConnection};
    case QNetworkReply::ProtocolUnknownError: return {URLError::unsupportedURL};
    case QNetworkReply::ProtocolFailure: return {URLError::badServerResponse};
    case QNetworkReply::UnknownContentError: return {URLError::cannotDecodeContentData}; // beside no HTTP error status
    case QNetworkReply::SslHandshakeFailedError: {
        for (const QSslError& e : sslErrors) {
            switch (e.error()) {
            case QSslError::CertificateExpired: return {URLError::serverCertificateHasBadDate};
            case QSslError::CertificateNotYetValid: return {URLError::serverCertificateNotYetValid};
            case QSslError::UnableToGetLocalIssuerCertificate:
            case QSslError::UnableToGetIssuerCertificate:
            case QSslError::SelfSignedCertificateInChain: return {URLError::serverCertificateHasUnknownRoot};
            case QSslError::NoError: break;
            default: return {URLError::serverCertificateUntrusted};
            }
        }
        return {URLError::secureConnectionFailed};
    }
    default:
        if (error >= QNetworkReply::ProxyConnectionRefusedError && error <= QNetworkReply::UnknownProxyError)
            return {URLError::cannotConnectToHost};
        return {URLError::unknown};
    }
}

const std::shared_ptr<QtNetworkTransport>& QtNetworkTransport::shared()
{
    static const std::shared_ptr<QtNetworkTransport> transport = std::make_shared<QtNetworkTransport>();
    return transport;
}

QFuture<TransportResult<NetworkAnswer>> QtNetworkTransport::data(const NetworkRequest& request,
                                                                  RedirectDecision follows, CancellationToken token)
{
    return run<NetworkAnswer>(TransferJob::Mode::data, request, std::move(follows), std::move(token),
                              unstatedDeadline_, [](TransportResult<NetworkAnswer> r) { return r; });
}

QFuture<TransportResult<void>> QtNetworkTransport::download(const NetworkRequest& request, const QString& destination,
                                                            RedirectDecision follows, DownloadProgress progress,
                                                            CancellationToken token)
{
    return run<void>(
        TransferJob::Mode::download, request, std::move(follows), std::move(token), unstatedDeadline_,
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

QFuture<TransportResult<int>> QtNetworkTransport::lines(const NetworkRequest& request, RedirectDecision follows,
                                                        LineHandler each, CancellationToken token)
{
    return run<int>(
        TransferJob::Mode::lines, request, std::move(follows), std::move(token), unstatedDeadline_,
        [](TransportResult<NetworkAnswer> r) -> TransportResult<int> {
            if (!r)
                return std::unexpected(r.error());
            return r->status;
        },
        [each = std::move(each)](TransferJob& job) { job.each = each; });
}

} // namespace vesmar
