#include "base/ErrorLog.h"
#include "base/Log.h"

#include <gtest/gtest.h>

#include <variant>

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

TEST(Log, ErrorLogTextNamesTypeDomainAndCase)
{
    EXPECT_EQ(errorLogText(SampleFailure{Disk{"secret text"}}), "Failure VesmarCore.Sample.Failure 0");
    EXPECT_EQ(errorLogText(SampleFailure{Full{}}), "Failure VesmarCore.Sample.Failure 1");
    EXPECT_EQ(errorLogText(PosixError{-2}), "PosixError POSIX -2");
}
