/*
 * Checks how recordings are measured, how much compression is estimated to save, and where the age
 * cutoffs fall. The fixture writes files of known length into a temporary meetings folder and
 * builds matching summaries, which are measured together and compared row by row with a table. The
 * estimate and cutoff tests need no folder: they fill in an item by hand or pass a fixed date.
 * Between them they pin down clamping at the 64-bit limit and calendar arithmetic in local time.
 */
#include "importing/RecordingSpace.h"

#include "meetings/MeetingJSON.h"
#include "meetings/MeetingTestFiles.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <limits>

using namespace vesmar;
using namespace vesmar::test;

namespace {

class Space : public ::testing::Test {
protected:
    TemporaryHome home;
    QString folder = home.path() + QStringLiteral("/Meetings");
    // Shared by all summaries, so an age query separates them by their flags and not by their
    // dates.
    const QDateTime start{QDate(2026, 5, 4), QTime(9, 30), Qt::UTC};

    void SetUp() override { QDir().mkpath(folder); }

    // A null suffix leaves the audio unset, which is how the meetings without a main track are
    // described.
    MeetingSummary meeting(const QString& stem, const char16_t* audioSuffix,
                           MeetingSummary::State state = MeetingSummary::State::finished)
    {
        MeetingSummary m{MeetingFiles(folder, stem)};
        m.state = state;
        m.startedAt = start;
        if (audioSuffix)
            m.audio = m.files.url(QStringView(audioSuffix));
        return m;
    }
    void file(const QString& name, qsizetype bytes) { writeFile(folder + QLatin1Char('/') + name, QByteArray(bytes, 'x')); }
    void json(const QString& stem, const QJsonObject& object)
    {
        // A failed assertion here leaves only this helper; the calling test runs on with the file
        // missing.
        ASSERT_TRUE(MeetingJSON::write(object, folder + QLatin1Char('/') + stem + QStringLiteral(".json")));
    }
};

} // namespace

TEST_F(Space, MeasuresEachMeetingsFilesAndWhatItMayDo)
{
    // A call with three tracks, its live draft, an extract and a neighbour with a longer stem.
    file(QStringLiteral("call.wav"), 1000);
    file(QStringLiteral("call.system.wav"), 300);
    file(QStringLiteral("call.mic.wav"), 200);
    file(QStringLiteral("call_live.md"), 10);
    file(QStringLiteral("call.summary.md"), 5);
    // Shares the prefix "call", so matching on the prefix alone would add 7777 bytes to the first
    // row.
    file(QStringLiteral("callback.wav"), 7777);
    // The key is present with a null value, and the first row still expects hasFinal to be true.
    json(QStringLiteral("call"), {{QStringLiteral("final"), QJsonValue::Null}});
    // Compressed, main track in capitals elsewhere.
    file(QStringLiteral("small.m4a"), 400);
    // The summary for this stem has no duration, so the expected 12.5 has to come from the JSON.
    json(QStringLiteral("small"), {{QStringLiteral("audioDuration"), 12.5}});
    file(QStringLiteral("caps.WAV"), 64);
    json(QStringLiteral("caps"), {});
    // Removed, removed but for a call track (a removal cut short), pending a rename, interrupted.
    json(QStringLiteral("removed"), {{QStringLiteral("audioRemovedAt"), QStringLiteral("2026-05-05T10:00:00Z")}});
    json(QStringLiteral("half"), {{QStringLiteral("audioRemovedAt"), QStringLiteral("2026-05-05T10:00:00Z")}});
    file(QStringLiteral("half.mic.wav"), 90);
    file(QStringLiteral("pending.wav"), 64);
    json(QStringLiteral("pending"),
         {{QStringLiteral("pendingStem"), QJsonObject{{QStringLiteral("from"), QStringLiteral("pending")},
                                                      {QStringLiteral("to"), QStringLiteral("later")}}}});
    file(QStringLiteral("cut.wav"), 64);
    file(QStringLiteral("cut.md"), 3);
    file(QStringLiteral("busy.wav"), 64);
    // Set up like "caps"; being named in the busy set passed to measure is what costs it both
    // flags.
    json(QStringLiteral("busy"), {});

    MeetingSummary call = meeting(QStringLiteral("call"), u".wav");
    call.duration = 0.01;
    const QList<MeetingSummary> meetings{call,
                                         meeting(QStringLiteral("small"), u".m4a"),
                                         meeting(QStringLiteral("caps"), u".WAV"),
                                         meeting(QStringLiteral("removed"), nullptr),
                                         meeting(QStringLiteral("half"), nullptr),
                                         meeting(QStringLiteral("pending"), u".wav"),
                                         meeting(QStringLiteral("cut"), u".wav", MeetingSummary::State::interrupted),
                                         meeting(QStringLiteral("busy"), u".wav")};
    const auto space = RecordingSpace::measure(meetings, {QStringLiteral("busy")});
    ASSERT_TRUE(space);
    // Stops the test before the loop below indexes items by position; results must keep the order
    // of the summaries.
    ASSERT_EQ(space->items.size(), meetings.size());
    using A = RecordingSpace::Audio;
    struct Expected {
        A audio;
        std::int64_t audioBytes, wav, callWAV, micWAV;
        bool selectable, compressible, hasFinal;
        std::optional<double> duration;
    };
    const QList<Expected> expected{
        {A::wav, 1500, 1000, 300, 200, true, true, true, 0.01},
        {A::m4a, 400, 0, 0, 0, true, false, false, 12.5},
        {A::wav, 64, 64, 0, 0, true, true, false, std::nullopt},
        {A::removed, 0, 0, 0, 0, false, false, false, std::nullopt},
        {A::removed, 90, 0, 0, 90, true, false, false, std::nullopt},
        {A::wav, 64, 64, 0, 0, false, false, false, std::nullopt},
        {A::wav, 64, 64, 0, 0, false, false, true, std::nullopt},
        {A::wav, 64, 64, 0, 0, false, false, false, std::nullopt},
    };
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const RecordingSpace::Item& item = space->items[i];
        const Expected& e = expected[i];
        SCOPED_TRACE(item.files.stem().toStdString());
        EXPECT_EQ(item.audio, e.audio);
        EXPECT_EQ(item.audioBytes, e.audioBytes);
        EXPECT_EQ(item.wavBytes, e.wav);
        EXPECT_EQ(item.callWAVBytes, e.callWAV);
        EXPECT_EQ(item.micWAVBytes, e.micWAV);
        EXPECT_EQ(item.isSelectable, e.selectable);
        EXPECT_EQ(item.isCompressible, e.compressible);
        EXPECT_EQ(item.hasFinal, e.hasFinal);
        EXPECT_EQ(item.duration, e.duration);
    }
    // The JSON's size is read from disk because its length depends on how the writer formats it.
    EXPECT_EQ(space->items[0].textBytes, 10 + 5 + QFileInfo(folder + QStringLiteral("/call.json")).size());
    // Meetings that cannot be selected count too: caps, pending, cut and busy give 4 * 64 = 256,
    // for 2246 bytes in all.
    EXPECT_EQ(space->totalAudioBytes(), 1500 + 400 + 90 + 64 * 4);
    // All eight start before this cutoff, yet only the selectable call, small, caps and half are
    // returned.
    EXPECT_EQ(space->olderItems(start.addSecs(1)).size(), 4);
    // The comparison is strict: a meeting that starts exactly at the cutoff is not older.
    EXPECT_TRUE(space->olderItems(start).isEmpty());

    EXPECT_EQ(RecordingSpace::measure({}, {}), RecordingSpace{});
    MeetingSummary elsewhere = meeting(QStringLiteral("x"), u".wav");
    elsewhere.files = MeetingFiles(home.path() + QStringLiteral("/gone"), QStringLiteral("x"));
    LogCapture log;
    // One folder that cannot be listed voids the whole result, even though the files of "call" can
    // be measured.
    EXPECT_EQ(RecordingSpace::measure({call, elsewhere}, {}), std::nullopt);
    EXPECT_EQ(log.count(QStringLiteral("Cannot list the meetings folder to measure it: ")), 1);
}

TEST(SpaceEstimates, SaveWhatCompressionWouldFreeAndNeverOverflow)
{
    RecordingSpace::Item item{MeetingFiles(QString(), QStringLiteral("x"))};
    item.isCompressible = true;
    item.duration = 600;
    item.wavBytes = 19200044;
    // 600 seconds are estimated at 2400000 bytes, or 4000 a second, and 19200044 - 2400000 =
    // 16800044.
    EXPECT_EQ(item.estimatedSavedBytes(), 16800044);
    EXPECT_EQ(item.estimatedCompressedBytes(), 2400000);
    item.callWAVBytes = 1000; // smaller than the estimate: saves nothing
    EXPECT_EQ(item.estimatedSavedBytes(), 16800044);
    // A track's estimate is capped at its present size, so the small one adds its own 1000 bytes
    // and not 2400000.
    EXPECT_EQ(item.estimatedCompressedBytes(), 2400000 + 1000);
    item.micWAVBytes = 19200044; // every track counts
    EXPECT_EQ(item.estimatedCompressedBytes(), 2 * 2400000 + 1000);
    EXPECT_EQ(item.estimatedSavedBytes(), 2 * 16800044);
    item.micWAVBytes = 0;

    for (const double odd : {std::nan(""), std::numeric_limits<double>::infinity(), -5.0}) {
        item.duration = odd;
        EXPECT_EQ(item.estimatedSavedBytes(), 19200044 + 1000) << odd; // counts as no length
    }
    // The estimate for this length is far beyond 64 bits; it must be clamped before the
    // conversion, and then nothing is saved.
    item.duration = 1e300;
    EXPECT_EQ(item.estimatedSavedBytes(), 0);
    item.duration = 600;
    item.wavBytes = std::numeric_limits<std::int64_t>::max();
    item.micWAVBytes = std::numeric_limits<std::int64_t>::max();
    // Each item already exceeds the limit with its two tracks, so the sum has to saturate within
    // an item and again across items.
    RecordingSpace space{{item, item}};
    EXPECT_EQ(space.estimatedSavedBytes(), std::numeric_limits<std::int64_t>::max());
    // Without a duration there is no estimate, and the saving is reported as zero.
    item.duration.reset();
    EXPECT_EQ(item.estimatedSavedBytes(), 0);
}

TEST(SpaceAges, CountCalendarDaysAndMonthsInLocalTime)
{
    const QDateTime may31(QDate(2026, 5, 31), QTime(14, 15), QTimeZone(QByteArrayLiteral("Europe/Warsaw")));
    // Three months back would be 31 February, so the day is clamped to the 28th; 14:15 stays
    // although the UTC offset differs.
    EXPECT_EQ(RecordingSpace::cutoff(RecordingSpace::Age::threeMonths, may31),
              QDateTime(QDate(2026, 2, 28), QTime(14, 15), QTimeZone(QByteArrayLiteral("Europe/Warsaw"))));
    EXPECT_EQ(RecordingSpace::cutoff(RecordingSpace::Age::week, may31).date(), QDate(2026, 5, 24));
    // Across the change to summer time the wall-clock time stays.
    const QDateTime april2(QDate(2026, 4, 2), QTime(9, 0), QTimeZone(QByteArrayLiteral("Europe/Warsaw")));
    // The cutoff is 12 March, before the clocks change. Subtracting 21 times 24 hours would give
    // 08:00 instead.
    EXPECT_EQ(RecordingSpace::cutoff(RecordingSpace::Age::threeWeeks, april2).time(), QTime(9, 0));
}
