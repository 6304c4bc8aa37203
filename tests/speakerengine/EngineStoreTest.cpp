// The speaker engine behind the core's interfaces: its model folder and marker, the gated
// download from a local hub checked against the pinned size and digest and swapped in whole,
// the move to the Trash, and analyses that fail with the engine's errors instead of crashing.
#include "WeSpeakerFixture.h"

#include "base/Text.h"
#include "engines/WeSpeakerSpeakerEngine.h"
#include "support/TestSupport.h"

#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vesmar::speakers::test {
namespace {

using namespace std::chrono_literals;
using vesmar::test::LoopbackServer;
using vesmar::test::waitForFuture;

// Builds 16 seconds of 16 kHz audio: four turns of 3 s, each followed by 1 s of silence. Even
// turns have a pitch of 120 Hz and odd ones 220 Hz, so turn t starts at second 4t: the low voice
// speaks at 0–3 and 8–11, the high one at 4–7 and 12–15. The spans and the speaker count of 2 used
// in the tests below depend on this layout.
std::vector<float> voices()
{
    std::vector<float> x;
    for (int t = 0; t < 4; ++t) {
        const double pitch = t % 2 ? 220.0 : 120.0;
        // The slow 4 Hz factor swings the loudness between 0 and full, roughly at the pace of
        // syllables; the peak stays at 0.3, well below clipping.
        for (int i = 0; i < 16000 * 3; ++i)
            x.push_back(static_cast<float>(0.3 * (0.5 + 0.5 * std::sin(2 * std::numbers::pi * 4.0 * i / 16000.0)) *
                                           std::sin(2 * std::numbers::pi * pitch * i / 16000.0)));
        x.insert(x.end(), 16000, 0.0f);
    }
    return x;
}

class WeSpeakerStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        body = TinyWeSpeaker().checkpoint();
        // The handler runs on the server's threads, which is why the counter is atomic. It counts
        // before looking at the path, so requests answered with 404 are in `hits` too.
        hub.server().Get(R"(/(.*))", [this](const httplib::Request& request, httplib::Response& response) {
            ++hits;
            if (request.path != "/pyannote/wespeaker-voxceleb-resnet34-LM/resolve/main/pytorch_model.bin") {
                response.status = 404;
                return;
            }
            // `served` replaces the body when a test sets it. It is a plain string without a lock,
            // so change it only while no download is running.
            response.set_content(served.empty() ? body : served, "application/octet-stream");
        });
        hub.start();
    }

    // Makes a new engine over the same folder, so two engines from this helper share what is on
    // disk and, by default, the gate. The pinned size and digest come from `body`, which SetUp
    // must have filled first; a download passes the check when the hub serves exactly those bytes.
    std::unique_ptr<WeSpeakerSpeakerEngine> engine(std::shared_ptr<NetworkGate> useGate = {}, QUrl base = {}) const
    {
        WeSpeakerSpeakerEngine::Options o;
        o.modelsFolder = root.path() + QStringLiteral("/Models");
        o.gate = useGate ? useGate : gate;
        o.hubBase = base.isEmpty() ? QUrl(hub.baseUrl()) : base;
        o.threads = 2;
        o.expectedBytes = static_cast<qint64>(body.size());
        o.expectedSha256 = text::sha256Hex(QByteArray::fromStdString(body));
        return std::make_unique<WeSpeakerSpeakerEngine>(o);
    }

    // Uses EXPECT because gtest's ASSERT macros return without a value and so do not compile in a
    // function that returns T. After a timeout the failure is recorded and result() still waits
    // for the future.
    template <class T>
    static T wait(QFuture<T> future)
    {
        EXPECT_TRUE(waitForFuture(future, 60s));
        return future.result();
    }

    // Puts a model in place without a download, so a test can choose bytes that a download would
    // refuse. An existing file is overwritten, but a marker from an earlier call stays even when
    // `marker` is false. A failed ASSERT in here ends this helper and not the test that called it.
    void install(const std::string& bytes, bool marker) const
    {
        const QString folder = root.path() + QStringLiteral("/Models/wespeaker-voxceleb-resnet34-LM");
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/pytorch_model.bin"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        file.close();
        if (marker) {
            QFile m(folder + QStringLiteral("/.vesmar-download-complete"));
            ASSERT_TRUE(m.open(QIODevice::WriteOnly));
        }
    }

    QTemporaryDir root;
    std::shared_ptr<NetworkGate> gate = std::make_shared<NetworkGate>(false, NetworkGate::LibraryLocks{});
    std::string body;
    std::string served;
    std::atomic_int hits{0};
    // Declared last and so destroyed first, before the body, `served` and the counter that its
    // handler reaches through `this`.
    LoopbackServer hub;
};

TEST_F(WeSpeakerStoreTest, downloadIsCheckedAndSwappedInWhole)
{
    auto e = engine();
    EXPECT_EQ(e->source().toString(), hub.baseUrl() + "/pyannote/wespeaker-voxceleb-resnet34-LM/resolve/main/pytorch_model.bin");
    EXPECT_FALSE(e->modelPresent());
    auto missing = wait(e->diarize(voices(), std::nullopt, {}, {}));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), SpeakerEngineFailure(SpeakerModelError::modelMissing()));

    std::vector<double> progress;
    // The progress callback may run on another thread, so the list is guarded while the download
    // runs. Once wait() has returned it is read without the lock.
    std::mutex mutex;
    auto done = wait(e->download([&](double f) {
        std::lock_guard lock(mutex);
        progress.push_back(f);
    }, {}));
    ASSERT_TRUE(done.has_value());
    EXPECT_TRUE(e->modelPresent());
    EXPECT_EQ(progress.back(), 1.0);
    // Hidden entries are listed as well, so a staging folder or partial file left beside the model
    // would show up here, even with a name that starts with a dot.
    EXPECT_EQ(QDir(root.path() + "/Models").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"wespeaker-voxceleb-resnet34-LM"});
    // The gate counts open downloads per library; a finished download must have given its place
    // back.
    EXPECT_EQ(gate->openDownloads(ModelLibrary::speechToolkit), 0);

    // Asks for two speakers, the number of pitches in voices(), and expects one print for each
    // label.
    auto analysis = wait(e->diarize(voices(), 2, {}, {}));
    ASSERT_TRUE(analysis.has_value());
    EXPECT_EQ(Diarization::speakerLabels(analysis->turns).size(), 2);
    EXPECT_EQ(analysis->prints.size(), 2u);

    // A file that is not the published one is refused and the model in place stays.
    served = "not the model";
    auto wrong = wait(e->download({}, {}));
    ASSERT_FALSE(wrong.has_value());
    EXPECT_TRUE(std::get<SpeakerModelError>(wrong.error()).is<SpeakerModelError::ModelBroken>());
    EXPECT_TRUE(e->modelPresent());
    EXPECT_EQ(QDir(root.path() + "/Models").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
    EXPECT_TRUE(wait(e->diarize(voices(), std::nullopt, {}, {})).has_value());
}

TEST_F(WeSpeakerStoreTest, refusedAndFailedDownloads)
{
    // Offline, a hub that is not the model hub is refused before anything is sent.
    auto offline = std::make_shared<NetworkGate>(true, NetworkGate::LibraryLocks{});
    // The second gate is built with `true` where the fixture's has `false`, and the base is a host
    // other than the loopback hub.
    auto refused = wait(engine(offline, QUrl(QStringLiteral("https://hub.example.net")))->download({}, {}));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), SpeakerModelStoreFailure(SpeakerModelError::networkRefused()));
    // The counter includes 404 answers, so zero means that the local hub saw no request of any
    // kind.
    EXPECT_EQ(hits.load(), 0);

    // The extra path segment makes the request miss the one path the handler knows, so the hub
    // answers 404. That has to arrive as a download error and not as a broken model.
    auto absent = wait(engine({}, QUrl(hub.baseUrl() + "/elsewhere"))->download({}, {}));
    ASSERT_FALSE(absent.has_value());
    EXPECT_TRUE(std::holds_alternative<ModelDownloadError>(absent.error()));

    CancellationToken cancel;
    // Cancelled before the download starts, so the outcome does not depend on timing.
    cancel.cancel();
    auto cancelled = wait(engine()->download({}, cancel));
    ASSERT_FALSE(cancelled.has_value());
    EXPECT_TRUE(std::holds_alternative<CancellationError>(cancelled.error()));
    EXPECT_FALSE(engine()->modelPresent());
    // Covers all three failures above at once: none may leave anything behind, hidden or not. The
    // list is also empty when the folder was never created.
    EXPECT_TRUE(QDir(root.path() + "/Models").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(WeSpeakerStoreTest, incompleteOrDamagedModelsFailWithTheEnginesErrors)
{
    // Every file but no marker: absent, and nothing is loaded.
    install(body, false);
    auto e = engine();
    EXPECT_FALSE(e->modelPresent());
    auto unmarked = wait(e->voicePrints(voices(), {{0.0, 3.0}}, {}));
    ASSERT_FALSE(unmarked.has_value());
    EXPECT_EQ(unmarked.error(), SpeakerEngineFailure(SpeakerModelError::modelMissing()));

    // Half the file, this time with the marker. modelPresent() still says yes, so the damage comes
    // to light when the analysis loads the model.
    install(body.substr(0, body.size() / 2), true);
    EXPECT_TRUE(e->modelPresent());
    auto broken = wait(e->diarize(voices(), std::nullopt, {}, {}));
    ASSERT_FALSE(broken.has_value());
    const auto* error = std::get_if<SpeakerModelError>(&broken.error());
    // Fatal, because the lines below dereference the pointer.
    ASSERT_NE(error, nullptr);
    ASSERT_TRUE(error->is<SpeakerModelError::ModelBroken>());
    EXPECT_FALSE(std::get<SpeakerModelError::ModelBroken>(error->value).text.isEmpty());
}

TEST_F(WeSpeakerStoreTest, voicePrintsAndCancellation)
{
    install(body, true);
    auto e = engine();
    // Both spans belong to the 120 Hz voice, whose turns start at seconds 0 and 8.
    auto print = wait(e->voicePrints(voices(), {{0.0, 3.0}, {8.0, 11.0}}, {}));
    ASSERT_TRUE(print.has_value());
    EXPECT_EQ(print->size(), 8u); // the fixture's embedding
    // The print of a voice's spans is close to the analysis' print of that voice.
    auto analysis = wait(e->diarize(voices(), 2, {}, {}));
    ASSERT_TRUE(analysis.has_value());
    // Starts at the lowest possible cosine. Which label the analysis gave to the low voice is not
    // known here, so the best match over all prints counts.
    float best = -1;
    for (const auto& [label, p] : analysis->prints)
        best = std::max(best, VoicePrint::cosine(*print, p));
    EXPECT_GT(best, 0.9f);

    auto empty = wait(e->voicePrints(voices(), {}, {}));
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(empty.error(), SpeakerEngineFailure(SpeakerModelError::engineFailed("an empty voice print")));

    CancellationToken cancel;
    cancel.cancel();
    auto cancelled = wait(e->diarize(voices(), std::nullopt, {}, cancel));
    ASSERT_FALSE(cancelled.has_value());
    EXPECT_TRUE(std::holds_alternative<CancellationError>(cancelled.error()));
}

TEST_F(WeSpeakerStoreTest, removalGoesThroughTheTrash)
{
    auto e = engine();
    QStringList trashed;
    // Stands in for the system Trash: it notes the path and really deletes the folder, so the
    // checks after the removal see the model gone from disk.
    const files::Trash trash = [&](const QString& path) -> std::expected<void, PosixError> {
        trashed << path;
        QDir(path).removeRecursively();
        return {};
    };
    EXPECT_TRUE(wait(e->remove(trash)).has_value()); // nothing there
    EXPECT_TRUE(trashed.isEmpty());

    install(body, true);
    // Runs an analysis first so that the engine has loaded the model; without it, the last
    // analysis would not show that the copy in memory is dropped as well.
    ASSERT_TRUE(wait(e->diarize(voices(), std::nullopt, {}, {})).has_value());
    EXPECT_TRUE(wait(e->remove(trash)).has_value());
    EXPECT_EQ(trashed, QStringList{e->modelFolder()});
    EXPECT_FALSE(e->modelPresent());
    // The loaded model went with it.
    auto after = wait(e->diarize(voices(), std::nullopt, {}, {}));
    ASSERT_FALSE(after.has_value());
    EXPECT_EQ(after.error(), SpeakerEngineFailure(SpeakerModelError::modelMissing()));

    // A model folder that is a link is not moved.
    QTemporaryDir elsewhere;
    QDir().mkpath(root.path() + "/Models");
    // The link takes the model folder's own name and points to a folder elsewhere; its parent must
    // exist, hence the mkpath before it.
    ASSERT_TRUE(QFile::link(elsewhere.path(), e->modelFolder()));
    // Forgets the earlier removal, so the final check speaks for the link alone.
    trashed.clear();
    auto link = wait(e->remove(trash));
    ASSERT_FALSE(link.has_value());
    EXPECT_EQ(link.error(), SpeakerModelStoreFailure(ModelTrashError::isLink));
    EXPECT_TRUE(trashed.isEmpty());
}

TEST(WeSpeakerModelRecord, namesWhatRunsWithItsLicence)
{
    const auto record = WeSpeakerSpeakerEngine::modelRecord();
    EXPECT_TRUE(record.name.contains("WeSpeaker ResNet34-LM"));
    EXPECT_EQ(record.licence, "CC-BY-4.0");
    EXPECT_TRUE(record.attribution.contains("CC BY 4.0"));
    EXPECT_FALSE(record.place().has_value());
    EXPECT_EQ(WeSpeakerSpeakerEngine::downloadSize, WeSpeakerSpeakerEngine::modelBytes);
}

} // namespace
} // namespace vesmar::speakers::test
