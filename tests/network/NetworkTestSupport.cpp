/*
 * Provides the servers and surroundings that network tests run against. One peer sends fixed bytes
 * to whoever connects; the other streams a body of chosen length, framing and ending and records
 * how much of it went out. Both accept on a thread of their own that polls a stop flag, which
 * their destructors set before joining. Further helpers squeeze the process onto one processor,
 * rerun a test in a network namespace of its own, and build response heads and compressed bodies.
 */
#include "NetworkTestSupport.h"

#include "support/LoopbackListener.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

namespace vesmar::test {

namespace {


// Hands each connection the listener accepts to serve, until stopping is set.
void acceptUntilStopped(int listener, const std::atomic_bool& stopping, const std::function<void(int)>& serve)
{
    // The wait is cut into 50 ms turns because a blocking accept would not notice the flag, and
    // the destructor's join would hang. A timeout and an interrupted poll are treated alike: look
    // at the flag and go round again.
    while (!stopping) {
        pollfd p{listener, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        if (const int connection = ::accept(listener, nullptr, nullptr); connection >= 0)
            serve(connection);
    }
}

} // namespace

RawPeer::RawPeer(QByteArray answer) : answer_(std::move(answer))
{
    // The listener exists before the thread that polls it starts. Connections are then served on
    // that one thread, one after the other.
    listener_ = loopback::listener(8, port_);
    thread_ = std::thread([this] {
        acceptUntilStopped(listener_, stopping_, [this](int connection) {
            ++connections_;
            char buffer[4096];
            pollfd c{connection, POLLIN, 0};
            // Waits up to a second for something to read, then answers whether or not a request
            // came.
            if (::poll(&c, 1, 1000) > 0)
                (void)::read(connection, buffer, sizeof buffer);
            (void)::write(connection, answer_.constData(), answer_.size());
            ::close(connection);
        });
    });
}

RawPeer::~RawPeer()
{
    // The order matters: flag, join, then close. Closing first would leave the thread polling a
    // descriptor whose number may already belong to something else.
    stopping_ = true;
    thread_.join();
    ::close(listener_);
}

namespace {

// Reads a request's head and as much body as its Content-Length says; false when the peer went.
bool readRequest(int connection)
{
    QByteArray request;
    char buffer[65536];
    // Stays negative until the blank line that ends the head has been seen, so the loop goes on
    // reading while the length is unknown.
    qsizetype needed = -1;
    while (needed < 0 || request.size() < needed) {
        pollfd c{connection, POLLIN, 0};
        if (::poll(&c, 1, 5000) <= 0)
            return false;
        const ssize_t n = ::read(connection, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        request.append(buffer, n);
        const qsizetype headEnd = request.indexOf("\r\n\r\n");
        if (needed < 0 && headEnd >= 0) {
            qsizetype length = 0;
            for (const QByteArray& line : request.left(headEnd).split('\n'))
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            // The 4 is the blank line's "\r\n\r\n". With the head ending at 100 and a
            // Content-Length of 20, the request is complete at 124 bytes; without that header the
            // length is 0 and the head is enough.
            needed = headEnd + 4 + length;
        }
    }
    return true;
}

bool writeAll(int connection, const char* data, qsizetype size)
{
    while (size > 0) {
        // send may take less than it was offered, hence the loop. MSG_NOSIGNAL turns writing to a
        // closed connection into an error return; otherwise SIGPIPE could end the whole test
        // process.
        const ssize_t n = ::send(connection, data, static_cast<size_t>(size), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

FloodPeer::FloodPeer(QByteArray head, QByteArray body, int repeat, Ending ending, Framing framing, Listening on)
    : head_(std::move(head)), body_(std::move(body)), repeat_(repeat), ending_(ending), framing_(framing), on_(on)
{
    listener_ = on == Listening::loopback ? loopback::listener(64, port_) : loopback::listener6(64, port_);
    acceptor_ = std::thread([this] {
        acceptUntilStopped(listener_, stopping_, [this](int connection) {
            // Each connection gets a thread of its own, so one that is held open does not keep the
            // next one waiting.
            std::lock_guard lock(mutex_);
            connections_.emplace_back([this, connection] { serve(connection); });
        });
    });
}

FloodPeer::~FloodPeer()
{
    stopping_ = true;
    // Once the acceptor has ended, nothing adds to connections_ any more, so the loop can walk it
    // without the mutex.
    acceptor_.join();
    for (std::thread& connection : connections_)
        connection.join();
    ::close(listener_);
}

QString FloodPeer::url(const char* path) const
{
    const QString host = on_ == Listening::loopback ? QStringLiteral("127.0.0.1") : QStringLiteral("[::1]");
    return QStringLiteral("http://%1:%2%3").arg(host).arg(port_).arg(QString::fromLatin1(path));
}

void FloodPeer::serve(int connection)
{
    // Counts body bytes alone, without the head and the chunk framing, and leaves out a piece
    // whose write failed.
    std::int64_t sent = 0;
    bool open = readRequest(connection);
    if (open)
        ++started_;
    open = open && writeAll(connection, head_.constData(), head_.size());
    constexpr qsizetype piece = 65536;
    for (int round = 0; open && round < repeat_ && !stopping_; ++round) {
        for (qsizetype at = 0; open && at < body_.size(); at += piece) {
            const qsizetype size = std::min(piece, body_.size() - at);
            // A chunk is its size in hex, a line break, the bytes and another line break. A body
            // of 100000 bytes goes out as 65536 and 34464, announced as "10000" and "86a0".
            const QByteArray chunk = framing_ == Framing::raw
                                         ? body_.mid(at, size)
                                         : QByteArray::number(size, 16) + "\r\n" + body_.mid(at, size) + "\r\n";
            open = writeAll(connection, chunk.constData(), chunk.size());
            if (open)
                sent += size;
        }
    }
    // The zero-length chunk marks a complete body. The other endings leave it out, so their reader
    // never sees the body finish.
    if (open && ending_ == Ending::finish && framing_ == Framing::chunked)
        writeAll(connection, "0\r\n\r\n", 5);
    // Reads and drops what the peer sends until it closes or the server is stopping.
    while (open && ending_ == Ending::holdOpen && !stopping_) {
        pollfd c{connection, POLLIN, 0};
        char buffer[4096];
        if (::poll(&c, 1, 50) > 0 && ::read(connection, buffer, sizeof buffer) <= 0)
            break;
    }
    if (open && ending_ == Ending::reset) {
        // What was sent stays readable on the reader's side; the reset comes after it.
        int unacknowledged = 1;
        // SIOCOUTQ gives the bytes the other side has not acknowledged yet. The count starts at 1
        // so that it is asked at least once.
        while (!stopping_ && ::ioctl(connection, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0)
            std::this_thread::yield();
        // Lingering switched on with a time of zero makes close send a reset instead of the normal
        // end of stream.
        const linger abort{1, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    ::close(connection);
    std::int64_t most = mostSent_;
    // Raises the shared maximum without a lock. A failed exchange loads the current value into
    // most: with 500 sent against 300, if another connection stores 700 first, most becomes 700
    // and the loop ends.
    while (sent > most && !mostSent_.compare_exchange_weak(most, sent)) {
    }
    // Comes after the maximum is stored, so whoever sees this connection counted as ended also
    // finds its bytes in mostSent_.
    ++ended_;
}

namespace {

QList<int> threadsOfThisProcess()
{
    QList<int> threads;
    for (const QString& entry : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        threads << entry.toInt();
    return threads;
}

} // namespace

// Moves the threads that exist now onto one processor and gives those named in last the lowest
// priority, so they run after the others. The old masks and priorities are kept for the
// destructor.
OneProcessor::OneProcessor(std::initializer_list<QByteArray> last)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    cpu_set_t one;
    CPU_ZERO(&one);
    // Takes the first processor the process may use, since processor 0 can be barred: with 2 and 3
    // allowed it takes 2.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    for (const int thread : threadsOfThisProcess()) {
        cpu_set_t mask;
        CPU_ZERO(&mask);
        // A thread may end between the listing and this call; it then fails and nothing is kept
        // for it.
        if (sched_getaffinity(thread, sizeof mask, &mask) == 0)
            processors_.emplace_back(thread, mask);
        sched_setaffinity(thread, sizeof one, &one);
        QFile name(QStringLiteral("/proc/self/task/%1/comm").arg(thread));
        // comm ends in a newline, hence the trim. Linux cuts thread names to 15 characters, so the
        // names in last have to be given in that form.
        if (name.open(QIODevice::ReadOnly) && std::find(last.begin(), last.end(), name.readAll().trimmed()) != last.end()) {
            priorities_.emplace_back(thread, getpriority(PRIO_PROCESS, static_cast<id_t>(thread)));
            setpriority(PRIO_PROCESS, static_cast<id_t>(thread), 19);
        }
    }
}

OneProcessor::~OneProcessor()
{
    for (const auto& [thread, priority] : priorities_)
        setpriority(PRIO_PROCESS, static_cast<id_t>(thread), priority);
    cpu_set_t all;
    CPU_ZERO(&all);
    for (const auto& [thread, mask] : processors_)
        CPU_OR(&all, &all, &mask);
    // Threads started meanwhile had the one processor from their parent; they get all back.
    for (const int thread : threadsOfThisProcess()) {
        const auto kept = std::find_if(processors_.begin(), processors_.end(), [&](const auto& p) { return p.first == thread; });
        const cpu_set_t& mask = kept != processors_.end() ? kept->second : all;
        sched_setaffinity(thread, sizeof mask, &mask);
    }
}

namespace {

// Set in the child that runs a test in a network of its own, to the network namespace of the
// process that started it, so the child never takes that one for its own.
constexpr char networkOfItsOwn[] = "VESMAR_TEST_NETWORK_OF_ITS_OWN";

QByteArray networkNamespace()
{
    char link[64] = {};
    // readlink adds no terminating zero, so the returned length is used. The text identifies the
    // namespace, and equal text means the same one.
    const ssize_t n = ::readlink("/proc/self/ns/net", link, sizeof link - 1);
    return n > 0 ? QByteArray(link, n) : QByteArray();
}

// Loopback up, with the addresses added to it as /32 aliases.
bool raiseLoopback(std::initializer_list<const char*> addresses)
{
    const int control = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq loopback{};
    std::strncpy(loopback.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(control, SIOCGIFFLAGS, &loopback) == 0;
    loopback.ifr_flags |= IFF_UP;
    up = up && ::ioctl(control, SIOCSIFFLAGS, &loopback) == 0;
    int alias = 0;
    for (const char* address : addresses) {
        ifreq added{};
        // Labels count up as lo:1, lo:2 and so on, since a second address under one label would
        // replace the first.
        std::snprintf(added.ifr_name, IFNAMSIZ, "lo:%d", ++alias);
        auto* in = reinterpret_cast<sockaddr_in*>(&added.ifr_addr);
        in->sin_family = AF_INET;
        up = up && ::inet_pton(AF_INET, address, &in->sin_addr) == 1 && ::ioctl(control, SIOCSIFADDR, &added) == 0;
        ::inet_pton(AF_INET, "255.255.255.255", &in->sin_addr);
        up = up && ::ioctl(control, SIOCSIFNETMASK, &added) == 0;
    }
    ::close(control);
    return up;
}

} // namespace

void inNetworkOfItsOwn(std::initializer_list<const char*> outsideAddresses, const std::function<void()>& body)
{
    // Needed in both roles: the parent hands it to the child, and the child compares it with what
    // it was handed.
    const QByteArray here = networkNamespace();
    if (const QByteArray started = qgetenv(networkOfItsOwn); !started.isEmpty()) {
        // Nothing is added to a network this child did not make.
        ASSERT_FALSE(here.isEmpty());
        ASSERT_NE(here, started) << "not in a network of its own";
        ASSERT_TRUE(raiseLoopback(outsideAddresses)) << std::strerror(errno);
        body();
        return;
    }
    // A trial run with the same options shows whether namespaces can be made here. The -r makes
    // the child root in a user namespace of its own, which lets it set up the interface without
    // real privileges.
    if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-rn"), QStringLiteral("true")}) != 0)
        GTEST_SKIP() << "no network namespace of its own can be made";
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(networkOfItsOwn), QString::fromLatin1(here));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Starts this same test program again with a filter for the running test, so the test reaches
    // this function a second time, now with the variable set.
    child.start(QStringLiteral("unshare"),
                {QStringLiteral("-rn"), QStringLiteral("--"), QCoreApplication::applicationFilePath(),
                 QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromUtf8(test->test_suite_name()),
                                                            QString::fromUtf8(test->name()))});
    const bool ended = child.waitForFinished(240'000);
    if (!ended) {
        child.kill();
        child.waitForFinished(10'000);
    }
    const QByteArray said = child.readAll();
    // A filter that selects nothing passes too.
    const bool passed = ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
                        && said.contains("[  PASSED  ] 1 test.");
    // A test skipped in the child exits with 0 but is not counted as passed, so it fails here. The
    // child's merged output becomes the message.
    EXPECT_TRUE(passed) << said.toStdString();
}

// A null encoding leaves its header out. The head promises chunks, so the body after it has to be
// sent with chunked framing.
QByteArray chunkedHead(const char* type, const char* encoding)
{
    QByteArray head = QByteArrayLiteral("HTTP/1.1 200 OK\r\nContent-Type: ") + type + "\r\n";
    if (encoding)
        head += QByteArrayLiteral("Content-Encoding: ") + encoding + "\r\n";
    return head + "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
}

namespace {

QByteArray deflated(const QByteArray& bytes, int windowBits)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY);
    // deflateBound gives the most the output can take, so a single call with Z_FINISH completes
    // the stream; the unused tail is cut off afterwards.
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(bytes.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

} // namespace

QByteArray gzipped(const QByteArray& bytes)
{
    // To zlib, 15 is the largest window, 32 KiB, and adding 16 asks for a gzip header and trailer.
    return deflated(bytes, 15 + 16);
}

QByteArray rawDeflated(const QByteArray& bytes)
{
    // A negative window size gives the bare deflate stream, with neither header nor checksum.
    return deflated(bytes, -15);
}

} // namespace vesmar::test
