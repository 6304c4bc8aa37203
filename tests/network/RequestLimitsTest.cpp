#include "NetworkTestSupport.h"

#include "base/Tasks.h"
#include "engines/ParakeetSpeechEngine.h"
#include "engines/WeSpeakerSpeakerEngine.h"
#include "extracts/BuiltInExtractsModelFiles.h"
#include "finalpass/WhisperModels.h"
#include "knowledgebase/KnowledgeBaseConnection.h"
#include "network/CurlTransport.h"
#include "network/GatedTransport.h"
#include "network/ModelHubListing.h"
#include "network/ModelServerConnection.h"
#include "network/OllamaConnection.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace vesmar;
using namespace vesmar::test;
using namespace std::chrono_literals;

namespace {

// Keeps every request it is given and answers at once: data with an empty JSON object, lines
// with a pull's last line, downloads with success and no file. Each request also goes, its path
// kept, to a peer on this machine through the libcurl transport, and how it ended there is kept
// beside it: ended or not within a bound far below any request's own limits, and with what failure.
class RecordingTransport final : public NetworkTransport {
public:
    struct Sent {
        const char* kind;
        NetworkRequest request;
        bool endedAtPeer = false;
        std::optional<TransportFailure> failureAtPeer;
    };

    // Sends on to the peer at the port from now on.
    void aimAt(int peerPort) { peerPort_ = peerPort; }

    QFuture<TransportResult<NetworkAnswer>> data(const NetworkRequest& request, RedirectDecision,
                                                 CancellationToken) override
    {
        keep("data", request, CurlTransport::shared()->data(toPeer(request), never, {}));
        return readyFuture(TransportResult<NetworkAnswer>(NetworkAnswer{"{}", 200}));
    }
    QFuture<TransportResult<void>> download(const NetworkRequest& request, const QString&, RedirectDecision,
                                            DownloadProgress, CancellationToken) override
    {
        keep("download", request,
             CurlTransport::shared()->download(toPeer(request), downloads_.filePath(QStringLiteral("model.bin")), never,
                                               {}, {}));
        return readyFuture(TransportResult<void>());
    }
    QFuture<TransportResult<int>> lines(const NetworkRequest& request, RedirectDecision, LineHandler each,
                                        CancellationToken) override
    {
        keep("lines", request,
             CurlTransport::shared()->lines(toPeer(request), never, [](const QByteArray&) { return true; }, {}));
        each(R"({"status":"success"})");
        return readyFuture(TransportResult<int>(200));
    }

    std::vector<Sent> take()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(sent_, {});
    }

private:
    static bool never(const NetworkRequest&, const QUrl&) { return false; }

    NetworkRequest toPeer(NetworkRequest request) const
    {
        request.url.setScheme(QStringLiteral("http"));
        request.url.setHost(QStringLiteral("127.0.0.1"));
        request.url.setPort(peerPort_);
        return request;
    }

    template <class T>
    void keep(const char* kind, const NetworkRequest& request, QFuture<TransportResult<T>> atPeer)
    {
        Sent sent{kind, request};
        sent.endedAtPeer = holdUntil([&] { return atPeer.isFinished(); }, 5s);
        if (!sent.endedAtPeer)
            atPeer.cancel();
        else if (const TransportResult<T> result = atPeer.result(); !result)
            sent.failureAtPeer = result.error();
        std::lock_guard lock(mutex_);
        sent_.push_back(std::move(sent));
    }

    std::atomic_int peerPort_{0};
    QTemporaryDir downloads_;
    std::mutex mutex_;
    std::vector<Sent> sent_;
};

using std::chrono::milliseconds;
constexpr std::int64_t wholeAnswer = NetworkRequest::defaultAnswerLimit;

// The limits a request goes out with; a download's answer limit is the most it writes to disk.
// Every answer's head is read within the same bounds.
struct Limits {
    milliseconds timeout;
    std::optional<milliseconds> deadline;
    std::optional<std::int64_t> answerLimit;
    std::int64_t headBytes = 64 << 10;
    int headFields = 100;
    friend bool operator==(const Limits&, const Limits&) = default;
};

std::ostream& operator<<(std::ostream& out, const Limits& l)
{
    out << "idle " << l.timeout.count() << " ms, deadline ";
    if (l.deadline)
        out << l.deadline->count() << " ms";
    else
        out << "none";
    return out << ", answer limit " << (l.answerLimit ? std::to_string(*l.answerLimit) : std::string("none"))
               << ", head " << l.headBytes << " bytes in " << l.headFields << " fields";
}

Limits limitsOf(const RecordingTransport::Sent& sent)
{
    const bool toDisk = std::string_view(sent.kind) == "download";
    return {sent.request.timeout, sent.request.deadline,
            sent.request.answerLimit.value_or(toDisk ? NetworkRequest::defaultDownloadLimit
                                                     : NetworkRequest::defaultAnswerLimit),
            sent.request.headLimit, sent.request.headFieldLimit};
}

struct RequestLimitsTest : ::testing::Test {
    GatedTransport gated(NetworkPurpose purpose) { return GatedTransport(gate, purpose, recorder); }

    ServerTarget target(bool isOllama)
    {
        ServerTarget t;
        t.server.id = QStringLiteral("s1");
        t.server.address = address;
        t.server.isOllama = isOllama;
        t.server.hasKey = key.has_value();
        if (key)
            (void)keys->setKey(*key, t.server.id);
        t.model.serverID = t.server.id;
        t.model.name = model;
        return t;
    }

    // What the user gave: the server's key and the model's name.
    std::optional<QString> key;
    QString model = QStringLiteral("m");
    std::shared_ptr<MemoryKeyStore> keys = std::make_shared<MemoryKeyStore>();
    std::shared_ptr<NetworkGate> gate = std::make_shared<NetworkGate>(false, NetworkGate::LibraryLocks{});
    std::shared_ptr<RecordingTransport> recorder = std::make_shared<RecordingTransport>();
    QUrl address = QUrl(QStringLiteral("http://127.0.0.1:8080"));
    QTemporaryDir folder;
};

} // namespace

// Every request the system makes, with the time limits of its own table and nothing shorter
// behind them: an answer read whole must come within its time-out, and a server that stays
// quiet so long ends it; pulls and downloads run for as long as data keeps coming, a download
// never past the size of the file it fetches; every answer's head is read within the same bounds.
// Against a peer that keeps the connection open, an answer whose end the app and curl could
// take apart ends each of them at once as an answer that does not read: two lengths, a field
// name with a space before its colon, a transfer coding other than chunked, a Transfer-Encoding
// field that names none, a trailer line that is no field; a folded line reads as part of its
// field, and a chunked answer to its last chunk, whatever length it states beside.
// And none carries a control character but tab into a line of its head or of its form, whatever
// key or model name it is given: a request that would is refused before the transport has it.
TEST_F(RequestLimitsTest, EveryRequestGoesOutWithItsOwnLimits)
{
    const OpenAICompatibleConnection models(gated(NetworkPurpose::modelRequest), keys,
                                            [](const QString&) { return std::expected<QByteArray, PosixError>("RIFF"); });
    const OpenAICompatibleKnowledgeBase kb(gated(NetworkPurpose::knowledgeBase));
    const OllamaDetector ollama{gated(NetworkPurpose::modelRequest), QStringLiteral("/home/u"),
                                [](const QString&) { return true; }};
    const QString s = QStringLiteral("vs_1");
    const QString f = QStringLiteral("file_1");

    struct Case {
        const char* request;
        std::function<void()> send;
        const char* kind;
        QByteArray method;
        const char* path;
        Limits limits;
    };
    const Case cases[] = {
        {"model list", [&] { await(models.listModels(address, key)); }, "data", "GET", "/v1/models",
         {60s, 60s, wholeAnswer}},
        {"transcription", [&] { await(models.transcribe(QStringLiteral("a.wav"), TranscriptLanguage::en, target(false))); },
         "data", "POST", "/v1/audio/transcriptions", {3600s, 3600s, wholeAnswer}},
        {"chat", [&] { await(models.chat(QStringLiteral("s"), QStringLiteral("u"), target(false))); }, "data", "POST",
         "/v1/chat/completions", {900s, 900s, wholeAnswer}},
        {"Ollama chat", [&] { await(models.chat(QStringLiteral("s"), QStringLiteral("u"), target(true))); }, "data",
         "POST", "/api/chat", {900s, 900s, wholeAnswer}},
        {"Ollama tags", [&] { ollama.detect(); }, "data", "GET", "/api/tags", {3s, 3s, wholeAnswer}},
        {"Ollama pull", [&] { (void)ollama.pull(model, {}, {}); }, "lines", "POST", "/api/pull",
         {300s, std::nullopt, wholeAnswer}},
        {"store list", [&] { await(kb.listStores(address, key)); }, "data", "GET", "/v1/vector_stores",
         {60s, 60s, wholeAnswer}},
        {"store creation", [&] { await(kb.createStore(QStringLiteral("n"), address, key)); }, "data", "POST",
         "/v1/vector_stores", {60s, 60s, wholeAnswer}},
        {"store", [&] { await(kb.store(s, address, key)); }, "data", "GET", "/v1/vector_stores/vs_1",
         {60s, 60s, wholeAnswer}},
        {"upload", [&] { await(kb.uploadFile(QStringLiteral("a.md"), QStringLiteral("t"), address, key)); }, "data",
         "POST", "/v1/files", {300s, 300s, wholeAnswer}},
        {"attach", [&] { await(kb.attachFile(f, {}, s, address, key)); }, "data", "POST",
         "/v1/vector_stores/vs_1/files", {60s, 60s, wholeAnswer}},
        {"file status", [&] { await(kb.fileStatus(f, s, address, key)); }, "data", "GET",
         "/v1/vector_stores/vs_1/files/file_1", {60s, 60s, wholeAnswer}},
        {"attributes", [&] { await(kb.updateAttributes({}, f, s, address, key)); }, "data", "POST",
         "/v1/vector_stores/vs_1/files/file_1", {60s, 60s, wholeAnswer}},
        {"removal from the store", [&] { await(kb.removeFile(f, s, address, key)); }, "data", "DELETE",
         "/v1/vector_stores/vs_1/files/file_1", {60s, 60s, wholeAnswer}},
        {"file deletion", [&] { await(kb.deleteFile(f, address, key)); }, "data", "DELETE", "/v1/files/file_1",
         {60s, 60s, wholeAnswer}},
        {"model file of a known size",
         [&] { await(gated(NetworkPurpose::modelDownload).download(QUrl("https://huggingface.co/m/model.bin"),
                                                                   folder.filePath(QStringLiteral("model.bin")), 300000)); },
         "download", "GET", "/m/model.bin", {60s, std::nullopt, 300000}},
        {"model file of an unknown size",
         [&] { await(gated(NetworkPurpose::modelDownload).download(QUrl("https://huggingface.co/m/model.bin"),
                                                                   folder.filePath(QStringLiteral("model.bin")), {})); },
         "download", "GET", "/m/model.bin", {60s, std::nullopt, NetworkRequest::defaultDownloadLimit}},
        {"final model",
         [&] {
             WhisperModels store(folder.filePath(QStringLiteral("final")), true, gate,
                                 std::make_shared<GatedTransport>(gated(NetworkPurpose::modelDownload)));
             await(store.download(FinalModel::turbo, {}, {}));
         },
         "download", "GET", nullptr, {60s, std::nullopt, finalModel::downloadBytes(FinalModel::turbo)}},
        {"speaker model",
         [&] {
             WeSpeakerSpeakerEngine::Options options;
             options.modelsFolder = folder.filePath(QStringLiteral("speakers"));
             options.gate = gate;
             options.transport = std::make_shared<GatedTransport>(gated(NetworkPurpose::modelDownload));
             await(WeSpeakerSpeakerEngine(options).download({}, {}));
         },
         "download", "GET", nullptr, {60s, std::nullopt, WeSpeakerSpeakerEngine::modelBytes}},
        {"extracts model",
         [&] {
             BuiltInExtractsModelFiles store(folder.filePath(QStringLiteral("extracts")), BuiltInExtractsModel::file(),
                                             std::make_shared<GatedTransport>(gated(NetworkPurpose::modelDownload)));
             await(store.download({}, {}));
         },
         "download", "GET", nullptr, {60s, std::nullopt, BuiltInExtractsModel::file().bytes}},
        {"live model",
         [&] {
             auto& settings = SpeechToolkitDownloadSettings::shared();
             const bool offline = settings.isOffline();
             const QString base = settings.registryBase();
             settings.set(false, QStringLiteral("https://huggingface.co"));
             ParakeetSpeechEngine::Options options;
             options.modelFolder = folder.filePath(QStringLiteral("parakeet"));
             options.transport = recorder;
             (void)ParakeetSpeechEngine(options).download(true, {}, {});
             settings.set(offline, base);
         },
         "download", "GET", ParakeetSpeechEngine::modelPath, {60s, std::nullopt, ParakeetSpeechEngine::modelBytes}},
        {"extracts model's digest",
         [&] { BuiltInExtractsModelFiles::hubDigest(gated(NetworkPurpose::modelDownload), BuiltInExtractsModel::listingURL(),
                                                    QStringLiteral("model.gguf"))(CancellationToken()); },
         "data", "GET", nullptr, {60s, NetworkRequest::defaultDeadline, wholeAnswer}},
        {"final model's digest",
         [&] {
             modelHub::fileDigest(gated(NetworkPurpose::modelDownload), WhisperModels(folder.path(), true, gate).listing(),
                                  finalModel::fileName(FinalModel::turbo))(CancellationToken());
         },
         "data", "GET", "/api/models/ggerganov/whisper.cpp/tree/main", {60s, NetworkRequest::defaultDeadline, wholeAnswer}},
    };
    const QByteArray head("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n");
    const QByteArray body55(R"({"object":"list","data":[],"note":"fifty-five bytes.."})");
    const std::optional<TransportFailure> unreadable = TransportFailure(URLError{URLError::badServerResponse});
    const struct {
        const char* answer;
        QByteArray bytes;
        std::optional<TransportFailure> failure;
    } framings[] = {
        {"two lengths, the larger last", head + "Content-Length: 2\r\nContent-Length: 1000000\r\n\r\n{}", unreadable},
        {"a space before a field's colon", head + "Content-Length : 2\r\n\r\n{}", unreadable},
        {"gzip as a transfer coding", head + "Transfer-Encoding: gzip\r\n\r\n" + gzipped("{}"), unreadable},
        {"gzip, then chunked", head + "Transfer-Encoding: gzip, chunked\r\n\r\n2\r\n{}\r\n", unreadable},
        {"no transfer coding beside a length", head + "Transfer-Encoding:\r\nContent-Length: 55\r\n\r\n" + body55,
         unreadable},
        {"a comma as the transfer codings", head + "Transfer-Encoding: ,\r\nContent-Length: 55\r\n\r\n" + body55,
         unreadable},
        {"spaces as the transfer codings", head + "Transfer-Encoding:  \r\nContent-Length: 55\r\n\r\n" + body55,
         unreadable},
        {"a trailer line that is no field",
         head + "Transfer-Encoding: chunked\r\n\r\n37\r\n" + body55 + "\r\n0\r\nno field\r\n\r\n", unreadable},
        {"a folded field line", head + "X-Note: a\r\n b\r\nContent-Length: 55\r\n\r\n" + body55, std::nullopt},
        {"chunked beside a length past every limit",
         head + "Transfer-Encoding: chunked\r\nContent-Length: 99999999999\r\n\r\n37\r\n" + body55 + "\r\n0\r\n\r\n",
         std::nullopt},
    };
    ASSERT_EQ(body55.size(), 0x37);
    for (const auto& framing : framings) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.request) + ", " + framing.answer);
            // A peer of its own, as a connection curl keeps would get no second answer.
            FloodPeer peer(framing.bytes, {}, 0, FloodPeer::Ending::holdOpen, FloodPeer::Framing::raw);
            recorder->aimAt(peer.port());
            c.send();
            const std::vector<RecordingTransport::Sent> sent = recorder->take();
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_STREQ(sent[0].kind, c.kind);
            EXPECT_EQ(sent[0].request.effectiveMethod(), c.method);
            if (c.path) {
                EXPECT_EQ(sent[0].request.url.path(), QString::fromLatin1(c.path));
            }
            EXPECT_EQ(limitsOf(sent[0]), c.limits);
            EXPECT_TRUE(sent[0].endedAtPeer);
            EXPECT_EQ(sent[0].failureAtPeer, framing.failure)
                << (sent[0].failureAtPeer ? qPrintable(errorLogText(*sent[0].failureAtPeer)) : "no failure");
        }
    }

    const auto breaksALine = [](const QByteArray& text) {
        return std::any_of(text.begin(), text.end(), [](char c) { return (uchar(c) < 0x20 && c != '\t') || c == 0x7f; });
    };
    const QString injected = QStringLiteral("\r\nX-Injected: yes");
    const std::pair<std::optional<QString>, QString> givens[] = {
        {QStringLiteral("k1") + injected, QStringLiteral("m")},
        {QStringLiteral("k1") + QChar(0) + QStringLiteral("X"), QStringLiteral("m")},
        {QStringLiteral("k1\x1b[2J"), QStringLiteral("m")},
        {QStringLiteral("k1\x7fX"), QStringLiteral("m")},
        {QStringLiteral("k1"), QStringLiteral("m") + injected},
        {QStringLiteral("k1"), QStringLiteral("m\x0bX")},
    };
    for (const auto& [givenKey, givenModel] : givens) {
        key = givenKey;
        model = givenModel;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.request) + " with "
                         + QUrl::toPercentEncoding(*key + QLatin1Char(' ') + model).toStdString());
            c.send();
            for (const RecordingTransport::Sent& sent : recorder->take()) {
                for (const auto& [name, value] : sent.request.headers)
                    EXPECT_FALSE(breaksALine(value)) << name.constData();
                EXPECT_FALSE(sent.request.body.value_or(QByteArray()).contains("\r\nX-Injected"));
            }
        }
    }
}
