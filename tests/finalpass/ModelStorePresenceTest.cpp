/*
 * Checks that two model stores stop reporting a model as present once one of its files is replaced
 * by a fifo or a folder. Each store is reduced to a list of paths and a presence check, so one
 * test body serves both. The body creates ordinary files, confirms the model is present, swaps one
 * path and asks again.
 */
#include "engines/WeSpeakerSpeakerEngine.h"
#include "finalpass/WhisperModels.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vesmar {
namespace {

// A model store over a folder: the paths its model needs, and whether it counts it present.
struct Store {
    // Model first, marker second: the test's index parameter and the generated test names rely on
    // this order.
    QStringList files;
    std::function<bool()> present;
};

Store whisperStore(const QString& root)
{
    auto models = std::make_shared<WhisperModels>(root, true, std::make_shared<NetworkGate>(false, NetworkGate::LibraryLocks{}));
    // The lambda holds the shared pointer, so the store lives on after this function returns and
    // present() can still be called.
    return {{models->modelFile(FinalModel::turbo), models->markerFile(FinalModel::turbo)},
            [models] { return models->isDownloaded(FinalModel::turbo); }};
}

Store speakerStore(const QString& root)
{
    WeSpeakerSpeakerEngine::Options options;
    options.modelsFolder = root;
    options.gate = std::make_shared<NetworkGate>(false, NetworkGate::LibraryLocks{});
    auto engine = std::make_shared<WeSpeakerSpeakerEngine>(options);
    return {{engine->modelFile(), engine->modelFolder() + QLatin1Char('/') + QLatin1String(WeSpeakerSpeakerEngine::markerName)},
            [engine] { return engine->modelPresent(); }};
}

struct StoreCase {
    const char* name;
    Store (*make)(const QString& root);
};

const StoreCase stores[] = {{"whisper", whisperStore}, {"speakers", speakerStore}};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StoreCase. It prints the name in place of raw bytes.
void PrintTo(const StoreCase& c, std::ostream* os)
{
    *os << c.name;
}

enum class Kind { fifo, folder };

// The parameters are the store, the index into Store::files of the path to replace, and what
// replaces it.
class ModelStorePresenceTest : public ::testing::TestWithParam<std::tuple<StoreCase, int, Kind>> {};

// A model is present only when each of its files, the marker included, is a regular file.
TEST_P(ModelStorePresenceTest, aFileThatIsNoRegularFileIsNoModel)
{
    const auto& [store, replaced, kind] = GetParam();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const Store s = store.make(root.path());
    for (const QString& path : s.files) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // Without this check the final expectation could pass for another reason, such as a wrong path
    // that never made the model present.
    ASSERT_TRUE(s.present());

    const QByteArray path = QFile::encodeName(s.files.at(replaced));
    // The ordinary file has to go first, because mkfifo and mkdir fail on a path that already
    // exists.
    ASSERT_TRUE(QFile::remove(s.files.at(replaced)));
    if (kind == Kind::fifo)
        ASSERT_EQ(::mkfifo(path.constData(), 0600), 0);
    else
        ASSERT_EQ(::mkdir(path.constData(), 0700), 0);
    EXPECT_FALSE(s.present());
}

// Two stores, two files and two kinds give eight tests, with names such as whisper_model_fifo.
INSTANTIATE_TEST_SUITE_P(Stores, ModelStorePresenceTest,
                         ::testing::Combine(::testing::ValuesIn(stores), ::testing::Values(0, 1),
                                            ::testing::Values(Kind::fifo, Kind::folder)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == 0 ? "_model" : "_marker") +
                                    (std::get<2>(info.param) == Kind::fifo ? "_fifo" : "_folder");
                         });

} // namespace
} // namespace vesmar
