#include "common/GgufFile.h"
#include "llm/QwenModel.h"
#include "llm/RandomQwenModel.h"
#include "parakeet/NemoFixture.h"
#include "parakeet/ParakeetModel.h"
#include "parakeet/ParakeetStream.h"
#include "speakerengine/WeSpeakerFixture.h"
#include "speakers/EmbeddingNetwork.h"
#include "speakers/SpeakerAnalyser.h"
#include "whisper/ModelFixture.h"
#include "whisper/WhisperEngine.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <string>

#include <sched.h>

namespace vesmar::engines {
namespace {

// Narrows the calling thread (and so the threads it starts) to two of the CPUs it may use, as
// a pinned run does, and gives the old set back afterwards.
// Narrows the process to fewer CPUs than it may run on: two where it has three or more, else
// one, so the check runs on a two-core machine too.
class FewerCpus {
public:
    FewerCpus()
    {
        CPU_ZERO(&saved_);
        if (sched_getaffinity(0, sizeof saved_, &saved_) != 0 || CPU_COUNT(&saved_) < 2)
            return;
        const int wanted = std::min(2, CPU_COUNT(&saved_) - 1);
        cpu_set_t fewer;
        CPU_ZERO(&fewer);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < wanted; ++cpu)
            if (CPU_ISSET(cpu, &saved_)) {
                CPU_SET(cpu, &fewer);
                ++taken;
            }
        if (sched_setaffinity(0, sizeof fewer, &fewer) == 0)
            count_ = wanted;
    }
    ~FewerCpus()
    {
        if (count_ > 0)
            sched_setaffinity(0, sizeof saved_, &saved_);
    }
    FewerCpus(const FewerCpus&) = delete;
    FewerCpus& operator=(const FewerCpus&) = delete;
    // How many CPUs the process is narrowed to; 0 when it could not be.
    int count() const { return count_; }

private:
    cpu_set_t saved_;
    int count_ = 0;
};

// Each engine given 0 threads takes one per CPU the process may run on, not one per CPU of
// the machine: more threads than that only take turns on the same cores.
TEST(EngineDefaultThreads, OnePerCpuTheProcessMayRunOn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto path = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)).toStdString(); };

    struct Case {
        const char* engine;
        std::function<int()> threadsWithZero;
    };
    const Case cases[] = {
        {"live",
         [&] {
             const auto file = path("live.nemo");
             parakeet::test::TinyNemo().write(file);
             auto model = parakeet::loadParakeetModel(file);
             EXPECT_TRUE(model.has_value()) << model.error();
             return model ? parakeet::ParakeetRuntime(*model, 0).threadCount() : -1;
         }},
        {"final",
         [&] {
             const auto file = path("final.bin");
             whisper::test::TinyModel().write(file);
             auto engine = whisper::WhisperEngine::load(file, {0});
             EXPECT_TRUE(engine.has_value());
             return engine ? (*engine)->threadCount() : -1;
         }},
        {"speakers",
         [&] {
             const auto file = path("speakers.pt");
             speakers::test::TinyWeSpeaker().write(file);
             auto model = speakers::loadSpeakerModel(file);
             EXPECT_TRUE(model.has_value()) << model.error();
             return model ? speakers::SpeakerAnalyser(*model, 0).threadCount() : -1;
         }},
        {"language model",
         [&] {
             const auto bytes = llm::RandomQwenModel().writer().bytes();
             auto file = GgufFile::parse(bytes);
             EXPECT_TRUE(file) << file.error();
             if (!file)
                 return -1;
             auto model = llm::QwenModel::fromFile(std::move(*file));
             EXPECT_TRUE(model) << model.error();
             return model ? llm::QwenContext(*model, 8, 0).threadCount() : -1;
         }},
    };

    FewerCpus fewer;
    if (fewer.count() == 0)
        GTEST_SKIP() << "needs at least two CPUs to narrow the process to fewer";
    ASSERT_EQ(usableCores(), fewer.count());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.engine);
        EXPECT_EQ(c.threadsWithZero(), fewer.count());
    }
}

} // namespace
} // namespace vesmar::engines
