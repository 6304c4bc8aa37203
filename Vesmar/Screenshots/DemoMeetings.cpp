/*
 * Fills a stage's listed folder with a fixed set of demo meetings and holds the texts, dates and
 * small file writers they are made of. seedDemoMeetings makes the folder first, then gives each
 * meeting the recording, JSON record, drafts or journal entry that its state calls for. The
 * writers report through StepResult, and the first failure ends the run, leaving whatever was
 * written before it. A meeting's start is given twice, as digits in the stem and as numbers to
 * localDate; nothing here compares the two, so change them together.
 */
#include "Screenshots/DemoMeetings.h"

#include "Screenshots/AudioStubs.h"
#include "Screenshots/ScreenshotStage.h"

#include "audio/WAVWriter.h"
#include "meetings/MeetingJSON.h"
#include "meetings/MeetingRecord.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

namespace vesmar::Screenshots {

namespace {

// Sets the data size of a silent recording: 52 min 10 s is 3130 s, which gives 100,160,000 bytes.
constexpr qint64 bytesPerSecond = 32000;

// Takes the text from the file's own last error, so call it right after the step that failed,
// before another call on the same file can change that text.
StepResult fileFailure(const QFile& file)
{
    return std::unexpected(ScreenshotFailure::file(file.fileName(), file.errorString()));
}

StepResult jsonFailure(const MeetingJSON::Failure& failure)
{
    return std::unexpected(ScreenshotFailure::of(failure));
}

// The times equal those of the main meeting's first live line.
QList<Segment> oneLine(const QString& text)
{
    return {Segment{2.0, 9.0, text}};
}

// A finished meeting's JSON: start, language, its recording's name and the stub's live text.
StepResult writeMeetingJSON(const MeetingFiles& files, const QDateTime& start, const QString& language,
                            QList<Segment> segments, std::optional<QString> stopReason = std::nullopt)
{
    // Checked before the write, so an invalid start leaves no JSON from this call.
    if (!start.isValid())
        return unexpected(QStringLiteral("no date"));
    MeetingRecord record;
    record.startedAt = start.toUTC();
    record.language = language;
    // The name is built from the stem and not looked up on disk, which lets a record name a
    // recording that is not there, as the CRM meeting's does.
    record.audioFile = files.stem() + QStringLiteral(".wav");
    record.live = MeetingRecord::Live{StubTranscriber::stubModel(), std::move(segments), std::nullopt};
    record.stopReason = std::move(stopReason);
    if (auto written = record.write(files.json()); !written)
        return jsonFailure(written.error());
    return {};
}

} // namespace

const QStringList& demoMeetingLines()
{
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid. seedDemoMeetings takes its number of live segments from this list.
    static const QStringList lines{
        QStringLiteral("Dzień dobry, zaczynamy od przeglądu zadań z zeszłego tygodnia."),
        QStringLiteral("Agata przygotowała zestawienie, Marek sprawdzi harmonogram dostaw."),
        QStringLiteral("Dostawca potwierdził termin, ale prosi o zaliczkę do piątku."),
        QStringLiteral("Budżet na kolejny kwartał zostaje bez zmian, z jednym wyjątkiem."),
        QStringLiteral("Szkolenie dla nowego zespołu przesuwamy na drugi tydzień miesiąca."),
        QStringLiteral("Beata zbierze uwagi do umowy i wyśle je wszystkim do środy."),
        QStringLiteral("Na stronie zostały dwie poprawki, obie drobne."),
        QStringLiteral("Raport dla zarządu musi być gotowy przed końcem miesiąca."),
        QStringLiteral("Zostaje jeszcze sprawa nowego biura i przeprowadzki."),
        QStringLiteral("Marek proponuje, żeby przeprowadzkę zrobić w weekend."),
        QStringLiteral("Agata sprawdzi, czy firma przewozowa ma wolny termin."),
        QStringLiteral("Potrzebujemy też listy sprzętu, który zabieramy."),
    };
    return lines;
}

// The speaker turns in writeDemoCorrections follow these times: the first two segments, 2.0 to
// 11.0, fall in one turn, and the other three have a turn each with the same bounds. If a time
// moves here, its turn must move too. The wording repeats the first five live lines, except for
// one word added in the second.
const QList<Segment>& demoFinalSegments()
{
    static const QList<Segment> segments{
        {2.0, 6.5, QStringLiteral("Dzień dobry, zaczynamy od przeglądu zadań z zeszłego tygodnia.")},
        {6.8, 11.0, QStringLiteral("Agata przygotowała zestawienie, a Marek sprawdzi harmonogram dostaw.")},
        {14.0, 19.0, QStringLiteral("Dostawca potwierdził termin, ale prosi o zaliczkę do piątku.")},
        {19.2, 24.0, QStringLiteral("Budżet na kolejny kwartał zostaje bez zmian, z jednym wyjątkiem.")},
        {28.0, 33.0, QStringLiteral("Szkolenie dla nowego zespołu przesuwamy na drugi tydzień miesiąca.")},
    };
    return segments;
}

QDateTime localDate(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime);
}

StepResult writeSilentWAV(const QString& path, qint64 dataBytes)
{
    QFile wav(path);
    if (!wav.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fileFailure(wav);
    // The header takes the size as 32 bits, so dataBytes must stay below 4 GiB. The longest demo
    // recording, 72 minutes, needs 138,240,000 bytes.
    const WAVWriter::Header header = WAVWriter::header(std::uint32_t(dataBytes));
    if (wav.write(reinterpret_cast<const char*>(header.data()), qint64(header.size())) != qint64(header.size()))
        return fileFailure(wav);
    // Extended, not written: the samples are silence and cost no disk blocks.
    if (!wav.resize(WAVWriter::headerSize + dataBytes))
        return fileFailure(wav);
    // Closing flushes what is still buffered but returns nothing, so a late write error shows only
    // in the state read after it.
    wav.close();
    if (wav.error() != QFileDevice::NoError)
        return fileFailure(wav);
    return {};
}

StepResult writeSilentRecording(const MeetingFiles& files, int minutes, int seconds)
{
    // Minutes are widened to 64 bits first, so the whole product is formed in 64 bits and not in
    // int.
    return writeSilentWAV(files.audio(), (qint64(minutes) * 60 + seconds) * bytesPerSecond);
}

StepResult writeText(const QString& path, const QString& text)
{
    QFile file(path);
    // Converted before the write because the result is compared in bytes: a letter such as ń is
    // one character but two bytes in UTF-8, so the text's own length would be too small.
    const QByteArray bytes = text.toUtf8();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return fileFailure(file);
    file.close();
    if (file.error() != QFileDevice::NoError)
        return fileFailure(file);
    return {};
}

MeetingFiles listed(const Stage& stage, const QString& stem)
{
    return MeetingFiles(stage.listMeetings.url, stem);
}

// Reads the stem in the system's zone, which localDate uses too, so a stem and a localDate call
// with the same digits mean the same wall-clock time.
std::expected<QDateTime, ScreenshotFailure> stemStart(const QString& stem)
{
    const auto name = StemName::parse(stem, QTimeZone::systemTimeZone());
    if (!name)
        return unexpected(QStringLiteral("not a stem: ") + stem);
    return name->startedAt;
}

StepResult seedDemoMeetings(Stage& stage)
{
    const QString folder = stage.listMeetings.url;
    // mkpath also succeeds when the folder is already there, so a second run gets past this step.
    // It returns just a bool, hence the fixed error text.
    if (!QDir().mkpath(folder))
        return std::unexpected(ScreenshotFailure::file(folder, QStringLiteral("the folder cannot be created")));
    const auto files = [&](const char* stem) { return MeetingFiles(folder, QString::fromUtf8(stem)); };

    // The main demo meeting: twelve live lines, a live draft with its header only.
    const MeetingFiles main = files("2026-12-04_1002");
    if (auto r = writeSilentRecording(main, 52, 10); !r)
        return r;
    QList<Segment> lines;
    // Each line lasts 7 s and the next starts 2 s after it ends: index 0 runs from 2 to 9, index 1
    // from 11 to 18, and index 11 from 101 to 108, well inside the recording.
    for (qsizetype i = 0; i < demoMeetingLines().size(); ++i)
        lines.append(Segment{9.0 * double(i) + 2, 9.0 * double(i) + 9, demoMeetingLines()[i]});
    if (auto r = writeMeetingJSON(main, localDate(2026, 12, 4, 10, 2), QStringLiteral("pl"), lines); !r)
        return r;
    if (auto r = writeText(main.liveDraft(), QStringLiteral("# Meeting — 2026-12-04 10:02\n\n_Live draft._\n\n")); !r)
        return r;

    // The one meeting here with a stop reason; the other records are written with none.
    const MeetingFiles slept = files("2026-12-04_0915");
    if (auto r = writeSilentRecording(slept, 41, 0); !r)
        return r;
    if (auto r = writeMeetingJSON(slept, localDate(2026, 12, 4, 9, 15), QStringLiteral("en"),
                                  oneLine(QStringLiteral("Good morning, let's start with the open tasks.")),
                                  QStringLiteral("sleep"));
        !r)
        return r;

    const MeetingFiles leeds = files("2026-12-03_1600");
    if (auto r = writeSilentRecording(leeds, 64, 0); !r)
        return r;
    if (auto r = writeMeetingJSON(leeds, localDate(2026, 12, 3, 16, 0), QStringLiteral("en"),
                                  oneLine(QStringLiteral("Thanks for joining from Leeds.")));
        !r)
        return r;

    // Interrupted: audio, a live draft and the journal's entry, no meeting JSON.
    const MeetingFiles interrupted = files("2026-12-03_1140");
    if (auto r = writeSilentRecording(interrupted, 31, 12); !r)
        return r;
    if (auto r = writeText(interrupted.liveDraft(),
                           QStringLiteral("# Meeting — 2026-12-03 11:40\n\n_Live draft._\n\n"
                                          "**[0:00:03]** Dzień dobry, zaczynamy przegląd umowy serwisowej.\n\n"
                                          "**[0:00:15]** Najpierw terminy reakcji na zgłoszenia.\n\n"));
        !r)
        return r;
    // This meeting does not go through writeMeetingJSON, so the date check made there is repeated
    // before the start goes into the journal.
    const QDateTime interruptedStart = localDate(2026, 12, 3, 11, 40);
    if (!interruptedStart.isValid())
        return unexpected(QStringLiteral("no date"));
    RecordingJournal::Entry entry(RecordingJournal::folderText(folder), interrupted.stem(), interruptedStart.toUTC(),
                                  QStringLiteral("pl"), StubTranscriber::stubModel());
    if (auto added = stage.journal.add(entry); !added)
        return std::unexpected(ScreenshotFailure::of(added.error()));

    // The early prototype's layout: a title in the stem, the draft under its old name.
    const MeetingFiles workshop = files("2026-11-27_1300_warsztat-cenowy");
    if (auto r = writeSilentRecording(workshop, 72, 0); !r)
        return r;
    if (auto r = writeText(workshop.legacyLiveDraft(),
                           QStringLiteral("# warsztat cenowy — 2026-11-27 13:00\n\n_Wersja robocza na żywo._\n\n"
                                          "**[0:00:00]** Zaczynamy od cennika na przyszły rok.\n\n"
                                          "**[0:00:21]** Marek pokaże, jak liczymy rabaty.\n\n"));
        !r)
        return r;
    if (auto r = writeText(workshop.transcript(), QStringLiteral("# warsztat cenowy — 2026-11-27 13:00\n\n"
                                                                 "**[0:00:00]** Zaczynamy od cennika.\n"));
        !r)
        return r;

    // Its recording is gone.
    if (auto r = writeMeetingJSON(files("2026-11-24_1030"), localDate(2026, 11, 24, 10, 30), QStringLiteral("pl"),
                                  oneLine(QStringLiteral("Kickoff migracji CRM.")));
        !r)
        return r;

    // Has a title in its stem like the workshop, but a JSON record in place of a draft and a
    // transcript.
    const MeetingFiles lastYear = files("2025-12-15_1400_podsumowanie-roku");
    if (auto r = writeSilentRecording(lastYear, 48, 0); !r)
        return r;
    return writeMeetingJSON(lastYear, localDate(2025, 12, 15, 14, 0), QStringLiteral("pl"),
                            oneLine(QStringLiteral("Podsumowujemy rok.")));
}

StepResult editMeetingJSON(const MeetingFiles& files, const std::function<void(QJsonObject&)>& change)
{
    // The caller's change returns nothing, so this wrapper supplies the true that the edit
    // callback must return. Code that may have to turn the object down calls MeetingJSON::edit
    // itself, as writeDemoSides does.
    auto edited = MeetingJSON::edit(files.json(), [&](QJsonObject& object) {
        change(object);
        return true;
    });
    if (!edited) {
        // A wrong top level gets a fixed text; the other kinds pass on the failure as it came.
        if (edited.error().kind == MeetingJSON::Failure::Kind::notAnObject)
            return unexpected(QStringLiteral("not a JSON object"));
        return jsonFailure(edited.error());
    }
    return {};
}

} // namespace vesmar::Screenshots
