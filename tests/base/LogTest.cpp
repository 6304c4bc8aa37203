#include "base/ErrorLog.h"
#include "base/Log.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <variant>
#include <vector>

using namespace vesmar;

namespace {

// A failure shaped like the core's: cases with a payload first.
struct Disk { QString text; };
struct Full {};
using SampleFailure = std::variant<Disk, Full>;
ErrorIdentity errorIdentity(const SampleFailure& f)
{
    return coreErrorIdentity("Sample.Failure", variantErrorCode(f));
}

} // namespace

TEST(Log, PrivateArgumentsAreRedactedUnlessAskedFor)
{
    qunsetenv("VESMAR_LOG_PRIVATE");
    EXPECT_EQ(logPrivate("/home/ann/Meeting with Bob.wav"), "<private>");
    qputenv("VESMAR_LOG_PRIVATE", "1");
    EXPECT_EQ(logPrivate("/home/ann/Meeting with Bob.wav"), "/home/ann/Meeting with Bob.wav");
    qunsetenv("VESMAR_LOG_PRIVATE");
    EXPECT_EQ(QString::fromLatin1(coreLog().categoryName()), "com.example.vesmar.recording");
}

// A value logged, in public or shown private, writes no line of its own: line breaks and other
// controls are escaped, and a backslash is doubled so an escape cannot be forged either.
TEST(Log, LoggedValuesEscapeLineBreaks)
{
    const QString name = QStringLiteral("a\nb\rc\td\\n") + QChar(0x1b) + QChar(0x7f) + QChar(0x85) + QChar(0x2028)
        + QStringLiteral("żółw");
    const QString escaped = QStringLiteral("a\\nb\\rc\\td\\\\n\\x1b\\x7f\\x85\\x2028żółw");
    EXPECT_EQ(logEscaped(name), escaped);
    qputenv("VESMAR_LOG_PRIVATE", "1");
    EXPECT_EQ(logPrivate(name), escaped);
    qunsetenv("VESMAR_LOG_PRIVATE");
    EXPECT_EQ(logPrivate(name), "<private>");
}

TEST(Log, ErrorLogTextNamesTypeDomainAndCase)
{
    EXPECT_EQ(errorLogText(SampleFailure{Disk{"secret text"}}), "Failure VesmarCore.Sample.Failure 0");
    EXPECT_EQ(errorLogText(SampleFailure{Full{}}), "Failure VesmarCore.Sample.Failure 1");
    EXPECT_EQ(errorLogText(PosixError{-2}), "PosixError POSIX -2");
}

// Lines other threads log while a capture ends go to the capture or to the handler before
// it, never into a capture already gone (the sanitiser build caught that as a use after free).
TEST(LogCapture, EndsWhileOtherThreadsLog)
{
    const QtMessageHandler outer = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    std::atomic_bool stop{false};
    std::atomic_int logging{0};
    std::vector<std::thread> loggers;
    for (int i = 0; i < 4; ++i)
        loggers.emplace_back([&stop, &logging] {
            qInfo("a line from another thread");
            ++logging;
            while (!stop)
                qInfo("a line from another thread");
        });
    while (logging < 4)
        std::this_thread::yield();
    for (int round = 0; round < 2000; ++round) {
        auto capture = std::make_unique<test::LogCapture>();
        std::this_thread::yield();
    }
    {
        test::LogCapture last;
        while (last.lines().isEmpty())
            std::this_thread::yield();
        EXPECT_EQ(last.texts().first(), "a line from another thread");
    }
    stop = true;
    for (std::thread& logger : loggers)
        logger.join();
    qInstallMessageHandler(outer);
}
