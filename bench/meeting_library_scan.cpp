// A full scan of a meetings folder of 10,000 meetings: JSON records with live and final
// transcripts, recordings (sparse files of their real size), Markdown transcripts and a
// journal of recordings in progress. The folder is built once; each iteration scans it.
#include "audio/WAVWriter.h"
#include "base/Json.h"
#include "meetings/MeetingLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <memory>

namespace {

using namespace vesmar;

// Also the count that fullScan expects back from the scan. The kinds in build repeat every 20
// meetings, so each kind gets 500 of these.
constexpr int kMeetings = 10000;

// Atomic because Qt may call a message handler from any thread that logs. It sits at namespace
// scope because the handler is a plain function pointer and cannot carry state.
std::atomic_long loggedLines = 0;

// Replaces Qt's handler during the timed loop: messages are counted and dropped, so the cost of
// printing them stays out of the measurement.
void countOnly(QtMsgType, const QMessageLogContext&, const QString&)
{
    ++loggedLines;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(bytes);
}

// A recording of the given length: the real header, then a hole of the data's size.
void writeRecording(const QString& path, double seconds)
{
    // Held in 64 bits for the size arithmetic below; the header takes the data size in bytes, two
    // per sample, as a 32-bit number.
    const auto samples = static_cast<std::int64_t>(seconds * WAVWriter::sampleRate);
    const WAVWriter::Header header = WAVWriter::header(static_cast<std::uint32_t>(samples * 2));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(reinterpret_cast<const char*>(header.data()), WAVWriter::headerSize);
    // Growing the file past the header leaves the samples unwritten. They read as zeros, and a
    // file system with sparse files stores almost nothing for them, while the size on disk still
    // agrees with the header.
    file.resize(WAVWriter::headerSize + samples * 2);
}

QJsonObject model(bool offMachine)
{
    QJsonObject object{{"name", "Parakeet TDT 0.6B"}, {"licence", "CC-BY-4.0"}, {"attribution", "Speech makers"}};
    if (offMachine) {
        object.insert("place", "server");
        object.insert("address", "https://speech.example.org/v1");
    }
    return object;
}

// About one passage every six seconds, as the live and final transcripts write them.
QJsonArray segments(double seconds, int seed)
{
    QJsonArray list;
    // Whole passages only: 600 seconds gives starts 0 to 594, so 100 passages, each ending 0.2
    // seconds before the next begins.
    for (double start = 0; start + 6 <= seconds; start += 6) {
        list.append(QJsonObject{
            {"start", start},
            {"end", start + 5.8},
            {"text", QStringLiteral("Passage %1 of the meeting, where someone says what was agreed and who does "
                                    "it by Friday.")
                         .arg(seed + int(start))}});
    }
    return list;
}

// Owns the temporary folder, which is deleted with the fixture, and keeps what the scan needs
// besides the files.
struct Fixture {
    QTemporaryDir dir;
    QList<RecordingJournal::Entry> journal;
    qint64 bytes = 0;
};

// Writes the folder when asked; always gives the journal and the JSON bytes written.
void build(Fixture* f, bool write)
{
    const QString folder = f->dir.path();
    // These two lambdas hide the functions of the same name, so the loop below reads the same
    // whether or not it writes. The leading :: is needed to reach the real function, since the
    // bare name would mean the lambda itself.
    auto writeFile = [write](const QString& path, const QByteArray& bytes) {
        if (write)
            ::writeFile(path, bytes);
    };
    auto writeRecording = [write](const QString& path, double seconds) {
        if (write)
            ::writeRecording(path, seconds);
    };
    {
        const QDateTime first(QDate(2021, 1, 4), QTime(9, 0), QTimeZone::utc());
        for (int i = 0; i < kMeetings; ++i) {
            // Three-hour steps keep the stems distinct although they stop at the minute:
            // 2021-01-04_0900, then _1200, then _1500.
            const QDateTime startedAt = first.addSecs(qint64(i) * 3 * 3600);
            const QString stem = startedAt.toString(QStringLiteral("yyyy-MM-dd_HHmm"))
                                 + (i % 3 == 0 ? QStringLiteral("_Weekly-planning") : QString());
            const QString base = folder + QLatin1Char('/') + stem;
            const auto path = [&base](const char* suffix) { return QString(base + QLatin1String(suffix)); };
            // Meeting 100 gives 3700 % 3000 = 700, so 1300 seconds. As 37 and 3000 share no
            // factor, 3000 different lengths pass before one repeats.
            const double seconds = 600 + (i * 37) % 3000; // 10 to 60 minutes
            // Decides which files and fields the meeting gets. Since 20 is even, odd kinds always
            // have language "pl"; since 20 and 3 share no factor, titled meetings occur in every
            // kind.
            const int kind = i % 20;

            QJsonObject record{{"schemaVersion", 3},
                               {"startedAt", json::formatDate(startedAt)},
                               {"language", i % 2 ? "pl" : "en"},
                               {"audioFile", QString(stem + ".wav")},
                               {"gaps", QJsonArray{}},
                               {"zeroSignal", QJsonArray{}}};
            // The same test as for the stem's suffix, so a title in the JSON goes with a title in
            // the file name.
            if (i % 3 == 0) {
                record.insert("title", "Weekly planning");
                record.insert("titleSource", "user");
            }
            if (kind == 19) {
                // In progress: its WAV, its live draft and its journal entry.
                writeRecording(path(".wav"), seconds);
                writeFile(path("_live.md"), "# Live\n\n**[0:00:00]** Hello\n");
                // Runs in both passes, unlike the writes around it: the parent needs these entries
                // in its own memory. The "pl" matches the language rule above, as kind 19 is
                // always odd.
                f->journal.append({folder, stem, startedAt, QStringLiteral("pl"), std::nullopt, {}, {}, {}});
                continue;
            }
            if (kind == 18) {
                // Cut short with a JSON that does not read.
                writeRecording(path(".wav"), seconds);
                writeFile(path(".json"), "{\"startedAt\": \"2021-01-04T09:00:00.5Z\"");
                continue;
            }
            record.insert("live", QJsonObject{{"model", model(false)}, {"segments", segments(seconds, i)}});
            if (kind < 10 || kind == 15) {
                // With a final transcript, some made on a server, some with extracts.
                record.insert("final", QJsonObject{{"model", model(kind == 15)},
                                                   {"segments", segments(seconds, i + 1)},
                                                   {"createdAt", json::formatDate(startedAt.addSecs(7200))}});
                writeFile(path(".md"), "# Final\n");
                // Within this branch that means kinds 0, 4 and 8; kind 15 leaves a remainder of 3.
                // Of these, kind 8 has its extract made by the off-machine model.
                if (kind % 4 == 0) {
                    record.insert("extracts",
                                  QJsonArray{QJsonObject{{"id", "summary"},
                                                         {"versions", QJsonArray{QJsonObject{
                                                                          {"model", model(kind == 8)},
                                                                          {"text", QString(1500, QLatin1Char('x'))}}}}}});
                    record.insert("knowledgeBase", QJsonObject{{"wanted", true},
                                                               {"address", "https://kb.example.org"},
                                                               {"storeID", "vs_1"},
                                                               {"fileID", QStringLiteral("file-%1").arg(i)},
                                                               {"uploadedAt", json::formatDate(startedAt.addDays(1))}});
                }
            } else {
                writeFile(path("_live.md"), "# Live\n");
            }
            if (kind == 16 || kind == 17) {
                // Imported: an m4a whose length is in the JSON.
                record.insert("audioFile", QString(stem + ".m4a"));
                record.insert("audioDuration", seconds);
                record.insert("imported", QJsonObject{{"fileName", "call.m4a"},
                                                      {"importedAt", json::formatDate(startedAt)},
                                                      {"dateSource", "fileName"}});
                writeFile(path(".m4a"), QByteArray(4096, 'a'));
            } else {
                if (kind == 14)
                    record.insert("stopReason", "failed");
                writeRecording(path(".wav"), seconds);
                if (kind == 12) {
                    writeRecording(path(".system.wav"), seconds);
                    writeRecording(path(".mic.wav"), seconds);
                }
            }
            // Skips the serializing when nothing is written. The bytes added here belong to the
            // writing process's copy of the fixture.
            if (write) {
                const QByteArray bytes = json::serialize(record, json::Style::pretty);
                f->bytes += bytes.size();
                writeFile(path(".json"), bytes);
            }
        }
    }
}

// The folder is written by a child process, so that building it does not count towards
// the scan's peak memory.
Fixture& fixture()
{
    // A function-local static, so the folder is built on the first call and reused when the
    // benchmark library calls fullScan again with another iteration count.
    static std::unique_ptr<Fixture> built = [] {
        auto f = std::make_unique<Fixture>();
        // The temporary folder already exists at this point, so parent and child hold the same
        // path. From here on, changes the child makes to the fixture in memory do not reach the
        // parent.
        const pid_t child = fork();
        if (child == 0) {
            build(f.get(), true);
            // Leaves without running destructors or exit handlers, so the child neither deletes
            // the shared folder nor flushes the parent's buffered output a second time.
            _exit(0);
        }
        int status = 0;
        // A failed fork is tested first, because waitpid with -1 would wait for any child. A
        // qFatal in the child ends it by a signal, which WIFEXITED catches. Waiting also
        // guarantees a complete folder before it is read.
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            qFatal("cannot build the meetings folder");
        // Repeats the loop without writing, to fill the parent's journal with the entries the
        // child created in its own memory.
        build(f.get(), false);
        // The child's byte count is lost with it, so the total is taken from the files, including
        // the short unreadable ones of kind 18.
        for (const QFileInfo& info : QDir(f->dir.path()).entryInfoList({QStringLiteral("*.json")}, QDir::Files))
            f->bytes += info.size();
        return f;
    }();
    return *built;
}

void fullScan(benchmark::State& state)
{
    // Fetched before the first getrusage and outside the timed loop, so building counts in neither
    // the times nor the scan's memory growth.
    Fixture& f = fixture();
    rusage before {};
    getrusage(RUSAGE_SELF, &before);
    loggedLines = 0;
    const QtMessageHandler previous = qInstallMessageHandler(countOnly);
    std::int64_t listed = 0;
    // The contents are created and destroyed inside the loop, so each iteration's time includes
    // freeing the result.
    for (auto _ : state) {
        const MeetingFolderContents contents = MeetingScan::scan({f.dir.path(), false}, f.journal, QTimeZone::utc());
        listed = contents.meetings().size();
        benchmark::DoNotOptimize(listed);
    }
    qInstallMessageHandler(previous);
    // Kind 19 has no JSON and kind 18 an unreadable one, so reaching the full count requires the
    // scan to list those 1000 meetings too.
    if (listed != kMeetings)
        state.SkipWithError("not every meeting was listed");
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["meetings"] = double(listed);
    state.counters["json_MiB"] = double(f.bytes) / (1024.0 * 1024.0);
    // On Linux ru_maxrss is in KiB, hence one division. It is a high-water mark for the process
    // and never falls, so it is read against rss_before_MiB.
    state.counters["peak_rss_MiB"] = double(usage.ru_maxrss) / 1024.0;
    state.counters["rss_before_MiB"] = double(before.ru_maxrss) / 1024.0;
    // An average over the iterations of this run, which is why the counter is reset before the
    // loop.
    state.counters["log_lines_per_scan"] = double(loggedLines.load()) / double(state.iterations());
}
// Wall time decides how many iterations fill the three seconds, while the CPU column covers all
// threads of the process, not just the one running the loop.
BENCHMARK(fullScan)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->MinTime(3.0);

} // namespace
