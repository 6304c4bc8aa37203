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

#include <functional>
#include <string>

#include <sched.h>

namespace vesmar::engines {
namespace {

// Narrows the calling thread (and so the threads it starts) to two of the CPUs it may use, as
// a pinned run does, and gives the old set back afterwards.
class TwoCpus {
public:
    TwoCpus()
    {
        CPU_ZERO(&saved_);
        if (sched_getaffinity(0, sizeof saved_, &saved_) != 0 || CPU_COUNT(&saved_) < 3)
            return;
        cpu_set_t two;
        CPU_ZERO(&two);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
            if (CPU_ISSET(cpu, &saved_)) {
                CPU_SET(cpu, &two);
                ++taken;
            }
        pinned_ = sched_setaffinity(0, sizeof two, &two) == 0;
    }
    ~TwoCpus()
    {
        if (pinned_)
            sched_setaffinity(0, sizeof saved_, &saved_);
    }
    TwoCpus(const TwoCpus&) = delete;
    TwoCpus& operator=(const TwoCpus&) = delete;
    bool pinned() const { return pinned_; }

private:
    cpu_set_t saved_;
    bool pinned_ = false;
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

    TwoCpus two;
    if (!two.pinned())
        GTEST_SKIP() << "needs at least three CPUs to narrow the process to two";
    ASSERT_EQ(usableCores(), 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.engine);
        EXPECT_EQ(c.threadsWithZero(), 2);
    }
}

} // namespace
} // namespace vesmar::engines
