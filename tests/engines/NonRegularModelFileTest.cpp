/*
 * Runs four model loaders on a path that is a FIFO or a folder and expects each to refuse it with
 * a message saying so. The loaders are wrapped into one signature that yields the failure's text,
 * so a single parameterized test serves them all. The load runs on its own thread, which lets the
 * test notice a loader stuck on the FIFO and release it.
 */
#include "common/GgufFile.h"
#include "parakeet/ParakeetModel.h"
#include "speakers/EmbeddingNetwork.h"
#include "whisper/WhisperEngine.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vesmar::engines {
namespace {

using namespace std::chrono_literals;

// A loader over a path: its failure's text, or nothing when it loaded.
using Loader = std::function<std::optional<std::string>(const std::string&)>;

// Reduces results with different error types to optional text. Success becomes an empty optional,
// which the test below counts as a failure.
template <class Result>
std::optional<std::string> failureOf(const Result& result, auto describe)
{
    if (result)
        return std::nullopt;
    return describe(result.error());
}

struct LoaderCase {
    const char* name;
    Loader load;
};

const auto asText = [](const std::string& e) { return e; };

// The whisper loader reports a kind and a detail, so both are joined into one text; the other
// three already fail with a string.
const LoaderCase loaders[] = {
    {"whisper", [](const std::string& path) {
         return failureOf(whisper::WhisperEngine::load(path),
                          [](const whisper::LoadFailure& e) { return std::string(whisper::loadFailureName(e.kind)) + " " + e.detail; });
     }},
    {"speakers", [](const std::string& path) { return failureOf(speakers::loadSpeakerModel(path), asText); }},
    {"gguf", [](const std::string& path) { return failureOf(GgufFile::open(path), asText); }},
    {"parakeet", [](const std::string& path) { return failureOf(parakeet::loadParakeetModel(path), asText); }},
};

// GoogleTest finds this overload through the argument's namespace and prints the name in place of
// the object's raw bytes.
void PrintTo(const LoaderCase& c, std::ostream* os)
{
    *os << c.name;
}

enum class Kind { fifo, folder };

class NonRegularModelFileTest : public ::testing::TestWithParam<std::tuple<LoaderCase, Kind>> {};

// Nothing but a regular file is read as a model; a FIFO is refused without waiting for a
// writer. Should a loader wait after all, the FIFO's write end is opened and closed after a
// while, so the load ends and the test fails rather than hangs.
TEST_P(NonRegularModelFileTest, isRefusedWithoutWaiting)
{
    const auto& [loader, kind] = GetParam();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const std::string path = root.filePath(QStringLiteral("model")).toStdString();
    if (kind == Kind::fifo)
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    else
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);

    // The loader is copied into the task, while path is captured by reference; that holds because
    // the worker is joined before path goes out of scope.
    auto task = std::packaged_task<std::optional<std::string>()>([&, load = loader.load] { return load(path); });
    auto result = task.get_future();
    std::thread worker(std::move(task));
    bool waited = false;
    if (kind == Kind::fifo && result.wait_for(30s) != std::future_status::ready) {
        waited = true;
        // A non-blocking open for writing fails while nobody has the FIFO open for reading, so the
        // test itself can't get stuck here. Once the loader is waiting in its own open, the call
        // succeeds and lets it go on, and the close gives it end of file. The loop repeats because
        // a loader may open the path more than once.
        while (result.wait_for(10ms) != std::future_status::ready) {
            const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0)
                ::close(writer);
        }
    }
    // The join comes before any ASSERT that could leave the function: destroying a thread that is
    // still joinable terminates the process.
    worker.join();
    EXPECT_FALSE(waited) << "the loader waited on the FIFO";
    const auto failure = result.get();
    ASSERT_TRUE(failure.has_value());
    EXPECT_NE(failure->find(kind == Kind::fifo ? "not a regular file" : "a folder"), std::string::npos) << *failure;
}

// Four loaders times two kinds give eight tests, with names such as whisper_fifo.
INSTANTIATE_TEST_SUITE_P(Loaders, NonRegularModelFileTest,
                         ::testing::Combine(::testing::ValuesIn(loaders), ::testing::Values(Kind::fifo, Kind::folder)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Kind::fifo ? "_fifo" : "_folder");
                         });

} // namespace
} // namespace vesmar::engines
