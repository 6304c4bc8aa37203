/*
 * Stages one made-up meeting in two steps that share the stage and the meeting's stem.
 * recordSiteMeeting fills a folder of its own with earlier meetings, points the stage there and
 * leaves a recording running with live text. writeSiteMeeting has to follow it: it stops that
 * recording, clears what it left under the stem and writes the finished meeting there, then
 * speakers, corrected Markdown and extracts, each building on the files before. Both languages go
 * through the same code and differ only in the SiteMeeting they pass. The first failing step ends
 * the run and its failure is returned.
 */
#include "Screenshots/SiteMeeting.h"

#include "Screenshots/AudioStubs.h"
#include "Screenshots/DemoMeetings.h"
#include "Screenshots/DemoValues.h"
#include "Screenshots/ScreenshotStage.h"
#include "Screenshots/StageHelpers.h"
#include "Screenshots/TestSignals.h"

#include "app/AppServices.h"
#include "corrections/TranscriptCorrector.h"
#include "extracts/BuiltInExtractsModelFiles.h"
#include "extracts/ExtractsStore.h"
#include "finalpass/FinalModel.h"
#include "finalpass/FinalTranscript.h"
#include "finalpass/FinalTranscriptFile.h"
#include "importing/AudioImporter.h"
#include "meetings/MeetingRecord.h"
#include "meetings/MeetingTitle.h"
#include "recorder/RecorderModel.h"
#include "settings/AppSettings.h"
#include "speakers/MeetingSpeakers.h"
#include "speakers/SpeakersModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimeZone>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>

namespace vesmar::Screenshots {
namespace {

// 16000 samples a second at 2 bytes each; the finished meeting's 2525 s make 80,800,000 bytes of
// audio data.
constexpr qint64 bytesPerSecond = 32000;
// The finished meeting's length: 2525 s of 16 kHz mono 16-bit samples.
constexpr qint64 siteSeconds = 2525;
// The microphone stub delivers this much tone as soon as a recording starts.
constexpr double sourceHeadStart = 74;
// Used as the start of the stem and, through stemStart, as the meeting's start time. The earlier
// meetings must have other bases, or their files could fall under this stem.
const QString siteBase = QStringLiteral("2026-12-04_1430");

// The three speakers, the same names in both languages.
const QString first = QStringLiteral("Agata");
const QString second = QStringLiteral("Marek");
const QString third = QStringLiteral("Beata");

// One row serves both languages, so the times and the passage numbers are the same in each. The
// person is a reference and must name a string that outlives the table, such as the three
// constants above.
struct PassageText {
    const QString& person;
    double start;
    double end;
    const char* polish;
    const char* english;
};

// Picks one language's text from each row and keeps the row order. That order is a contract:
// passage n is row n, counted from 1, and the live, summary, decisions and tasks lists of both
// meetings cite these numbers. A row put in or taken out shifts every later number, so those lists
// must change with it.
QList<SiteMeeting::Passage> passageList(bool polish)
{
    // The rows run forward in time without overlap, and the last one ends at 2497 s, inside the
    // 2525 s of audio. Keep both true when changing times.
    const PassageText table[] = {
        {first, 4, 10, "Dzień dobry wszystkim. Dzisiaj przegląd oferty na wdrożenie w magazynach.",
         "Good afternoon, everyone. Today we're reviewing the offer for the warehouse rollout."},
        {second, 11, 17, "Ofertę z poniedziałku wszyscy dostali, więc przejdźmy od razu do zakresu.",
         "You all got Monday's version, so let's go straight to the scope."},
        {first, 402, 414, "Pytanie, od którego magazynu zaczynamy, bo wszystkich naraz nie damy rady.",
         "The question is which warehouse goes first, because we can't do them all at once."},
        {third, 422, 434, "W Gdyni mamy kierownika zmiany, który zna stary system i pomoże przy testach.",
         "In Gdynia we have a shift manager who knows the old system and will help with testing."},
        {second, 435, 446, "W pozostałych magazynach na razie nikt by tego nie poprowadził.",
         "In the other warehouses nobody could lead this for now."},
        {third, 448, 460, "Pierwszą zmianę przeszkolimy na miejscu, w jeden dzień.",
         "We'll train the first shift on site, in one day."},
        {first, 461, 475,
         "Czyli ustalone: zaczynamy od Gdyni, bo tam mamy ludzi na miejscu, a pozostałe magazyny dojdą później.",
         "So that's settled: we start with Gdynia, because we have people there, and the other warehouses follow "
         "later."},
        {first, 872, 887,
         "Wracając do pieniędzy: budżet na kolejny kwartał zostawiamy taki, jak jest, a do tematu wrócimy w czerwcu.",
         "Back to money: we keep next quarter's budget as it is, and we'll come back to it in June."},
        {second, 1265, 1276, "Dostawca prosi o zaliczkę do piątku. To musi przejść przez zarząd, sami tego nie podpiszemy.",
         "The supplier wants an advance payment by Friday. That has to go through the board; we can't sign it "
         "ourselves."},
        // Addressed to the first speaker: the vocative in Polish.
        {third, 1578, 1582, "Agato, zrobisz zestawienie kosztów do piątku?",
         "Agata, can you put together the cost breakdown by Friday?"},
        {first, 1583, 1587, "Tak, w piątek rano będzie.", "Yes, you'll have it Friday morning."},
        {second, 1862, 1874, "Harmonogram dostaw na styczeń biorę na siebie, podeślę wszystkim do środy.",
         "I'll take the January delivery schedule and send it to everyone by Wednesday."},
        {first, 2490, 2497, "To wszystko na dziś, dziękuję. Następne spotkanie za tydzień.",
         "That's all for today, thank you. Next meeting in a week."},
    };
    QList<SiteMeeting::Passage> list;
    for (const PassageText& p : table)
        list.append({p.person, Segment{p.start, p.end, QString::fromUtf8(polish ? p.polish : p.english)}});
    return list;
}

// The bases are plain digits, so Latin-1 is enough for them; the titles and lines hold Polish
// letters and need UTF-8.
QList<SiteMeeting::Other> otherList(bool polish)
{
    struct Text {
        const char* base;
        int minutes;
        const char* polishTitle;
        const char* englishTitle;
        const char* polishLine;
        const char* englishLine;
    };
    static const Text table[] = {
        {"2026-12-04_0930", 18, "Odprawa zespołu wdrożeniowego", "Rollout team stand-up",
         "Dzień dobry, krótko o planie na dziś.", "Good morning, a quick look at today's plan."},
        {"2026-12-03_1100", 34, "Uwagi do umowy serwisowej", "Service contract notes",
         "Zacznijmy od terminów reakcji na zgłoszenia.", "Let's start with the response times."},
        {"2026-12-02_1500", 27, "Rozmowa z dostawcą czytników", "Call with the scanner supplier",
         "Dziękujemy za próbki, mamy kilka pytań.", "Thanks for the samples, we have a few questions."},
        {"2026-12-01_1000", 46, "Plan szkoleń na styczeń", "January training plan",
         "Szkolenia zaczynamy od kierowników zmian.", "Training starts with the shift managers."},
        {"2026-11-27_1300", 71, "Warsztat: przyjęcie towaru", "Workshop: receiving goods",
         "Przejdźmy przez przyjęcie dostawy krok po kroku.", "Let's walk through receiving a delivery step by step."},
    };
    QList<SiteMeeting::Other> list;
    for (const Text& t : table)
        list.append({QString::fromLatin1(t.base), QString::fromUtf8(polish ? t.polishTitle : t.englishTitle),
                     t.minutes, QString::fromUtf8(polish ? t.polishLine : t.englishLine)});
    return list;
}

StepResult fileFailure(const QString& path, const QString& problem)
{
    return std::unexpected(ScreenshotFailure::file(path, problem));
}

// Takes error types that satisfy LoggableError, so the various stores' errors end as the one
// failure type the steps return.
template <LoggableError E>
StepResult coreFailure(const E& error)
{
    return std::unexpected(ScreenshotFailure::of(error));
}

// The lambda is compiled for every alternative of the variant, so a new kind of write failure must
// satisfy LoggableError too.
StepResult markdownFailure(const FinalTranscriptFile::WriteFailure& failure)
{
    return std::visit([](const auto& error) { return coreFailure(error); }, failure);
}

// A file, or a folder with its content, at the path; a link is removed, never followed.
StepResult removeItem(const QString& path)
{
    // isDir() looks through a link, so a link to a folder must be told apart here; otherwise
    // removeRecursively() would empty the folder behind it. A path with nothing at it counts as a
    // failure, since QFile::remove() returns false for it.
    const QFileInfo info(path);
    const bool removed = info.isDir() && !info.isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path);
    if (!removed)
        return fileFailure(path, QStringLiteral("cannot be removed"));
    return {};
}

// The meeting JSON and final Markdown of a meeting whose live and final text are the same.
StepResult writeFinishedMeeting(const MeetingFiles& files, const QDateTime& start, TranscriptLanguage language,
                                const QString& title, const QList<Segment>& transcript, qint64 seconds)
{
    // The steps run in the order audio, JSON, Markdown and stop at the first failure, so a failed
    // call can leave the earlier files behind.
    if (auto audio = writeSilentWAV(files.audio(), seconds * bytesPerSecond); !audio)
        return audio;
    MeetingRecord record;
    record.startedAt = start.toUTC();
    record.language = transcriptLanguage::code(language);
    // Only the file name goes into the record, not the path, so the record does not depend on
    // where the folder lies.
    record.audioFile = QFileInfo(files.audio()).fileName();
    record.live = MeetingRecord::Live{StubTranscriber::stubModel(), transcript, std::nullopt};
    FinalTranscript final;
    final.model = finalModel::recordModel(FinalModel::largeV3);
    final.segments = transcript;
    // The final transcript is dated ten minutes after the audio ends: for the site meeting 2525 +
    // 600 = 3125 s after its start.
    final.createdAt = start.addSecs(seconds + 600).toUTC();
    record.final = final.toJson();
    record.title = title;
    record.titleSource = MeetingTitle::userSource;
    if (auto written = record.write(files.json()); !written)
        return coreFailure(written.error());
    // The Markdown gets the start as passed in together with the system time zone, while the JSON
    // above holds it in UTC.
    if (auto written = FinalTranscriptFile::write(transcript, files, start, std::nullopt, QTimeZone::systemTimeZone());
        !written)
        return markdownFailure(written.error());
    return {};
}

// Checks the name, the start and the length before anything is written, so bad demo data leaves no
// half-made meeting. The transcript is a single segment from 3 to 9 s, which fits even the
// shortest length let through, one minute.
StepResult writeEarlierMeeting(const QString& folder, TranscriptLanguage language, const SiteMeeting::Other& other)
{
    const auto slug = MeetingTitle::slug(other.title);
    if (!slug)
        return unexpected(QStringLiteral("no name for ") + other.title);
    const auto start = stemStart(other.base);
    if (!start)
        return std::unexpected(start.error());
    // Widened before multiplying, so the byte count below is worked out in 64 bits: 71 minutes are
    // 4260 s and 136,320,000 bytes. The limit leaves 36 bytes for the header part that the RIFF
    // size also counts, which makes 2236 minutes the longest meeting accepted.
    const qint64 seconds = qint64(other.minutes) * 60;
    // The WAV header counts the data bytes in 32 bits.
    if (seconds <= 0 || seconds * bytesPerSecond > std::numeric_limits<std::uint32_t>::max() - 36)
        return unexpected(QStringLiteral("no length for ") + other.title);
    const MeetingFiles files(folder, other.base + QLatin1Char('_') + *slug);
    return writeFinishedMeeting(files, *start, language, other.title, {Segment{3, 9, other.line}}, seconds);
}

// Keeps the passage order, so passage n is at index n - 1 of the transcript.
QList<Segment> segments(const SiteMeeting& meeting)
{
    QList<Segment> list;
    for (const SiteMeeting::Passage& passage : meeting.passages)
        list.append(passage.segment);
    return list;
}

// One turn per passage under its speaker's name; the voices get the names in the order
// they first speak.
MeetingSpeakers siteSpeakers(const SiteMeeting& meeting, const QDateTime& createdAt)
{
    // The turns carry the person's name as their label, so speakerLabels can give the names back.
    // Agata starts at 4 s, Marek at 11 s and Beata at 422 s, which makes them voices 1, 2 and 3.
    std::vector<Diarization::Turn> turns;
    for (const SiteMeeting::Passage& passage : meeting.passages)
        turns.push_back({passage.segment.start, passage.segment.end, passage.person});
    MeetingSpeakers speakers =
        MeetingSpeakers::make(SpeakersModel::defaultModelRecord(), createdAt, 3, turns);
    const QStringList names = Diarization::speakerLabels(turns);
    // Voice ids count from 1 and the names from 0. A voice whose id has no matching label keeps
    // what make() gave it.
    for (MeetingSpeakers::Voice& voice : speakers.voices)
        if (voice.id >= 1 && voice.id <= names.size())
            voice.name = cleanedSpeakerName(names[voice.id - 1]);
    return speakers;
}

// Turns passage numbers into sources that carry the passage's text and start time. A line citing 7
// takes transcript[6], which starts at 461 s; a line without a number, such as the one on the
// service contract, gets no source. A number outside the transcript fails the whole list instead
// of dropping the line.
std::expected<QList<ExtractLine>, ScreenshotFailure> extractLines(const QList<SiteMeeting::Line>& lines,
                                                                 const QList<Segment>& transcript)
{
    QList<ExtractLine> made;
    for (const SiteMeeting::Line& line : lines) {
        ExtractLine extract{line.text, std::nullopt};
        if (line.passage) {
            const int n = *line.passage;
            if (n < 1 || n > transcript.size())
                return unexpected(QStringLiteral("no passage %1 for an extract line").arg(n));
            extract.source = ExtractSource{n, transcript[n - 1].text, transcript[n - 1].start};
        }
        made.append(extract);
    }
    return made;
}

} // namespace

// Built on the first call and kept until the program ends, so the reference may be held across the
// recording and writing coroutines. It reads the name constants of this file, so it must not be
// called before they are initialised.
const SiteMeeting& SiteMeeting::polish()
{
    static const SiteMeeting meeting{
        .language = TranscriptLanguage::pl,
        .device = {QStringLiteral("stub-builtin"), QStringLiteral("Mikrofon wbudowany"), true},
        .title = QStringLiteral("Przegląd oferty: magazyn w Gdyni"),
        .goal = QStringLiteral("Ustalić, gdzie zaczynamy i kto co robi"),
        .passages = passageList(true),
        .live = {3, 4, 5, 6},
        .preview = QStringLiteral("czyli ustalone: zaczynamy od Gdyni, bo tam mamy ludzi na miejscu"),
        .summary = {{QStringLiteral("Wdrożenie zaczyna się w Gdyni; pozostałe magazyny dojdą później."), 7},
                    {QStringLiteral("Pierwszą zmianę w Gdyni zespół przeszkoli na miejscu, w jeden dzień."), 6},
                    {QStringLiteral("Budżet na kolejny kwartał bez zmian; temat wraca w czerwcu."), 8},
                    {QStringLiteral("Zaliczkę, o którą prosi dostawca, musi zatwierdzić zarząd."), 9},
                    {first + QStringLiteral(" przygotuje zestawienie kosztów, ") + second
                         + QStringLiteral(" harmonogram dostaw na styczeń."),
                     10}},
        .decisions = {{QStringLiteral("Wdrożenie zaczynamy od magazynu w Gdyni."), 7},
                      {QStringLiteral("Budżet na kolejny kwartał zostaje bez zmian."), 8},
                      {QStringLiteral("Zaliczkę dla dostawcy zatwierdza zarząd."), 9},
                      {QStringLiteral("Umowę serwisową podpisujemy na dwa lata."), std::nullopt}},
        .tasks = {{first + QStringLiteral(": zestawienie kosztów do piątku."), 10},
                  {second + QStringLiteral(": harmonogram dostaw na styczeń."), 12}},
        .others = otherList(true),
    };
    return meeting;
}

// The device id differs from the Polish one on purpose of the check in recordSiteMeeting: with
// equal ids, a microphone still selected from the other language would pass it.
const SiteMeeting& SiteMeeting::english()
{
    static const SiteMeeting meeting{
        .language = TranscriptLanguage::en,
        .device = {QStringLiteral("stub-builtin-en"), QStringLiteral("Built-in Microphone"), true},
        .title = QStringLiteral("Offer review: Gdynia warehouse"),
        .goal = QStringLiteral("Decide where we start and who does what"),
        .passages = passageList(false),
        .live = {3, 4, 5, 6},
        .preview = QStringLiteral("so that's settled: we start with Gdynia, because we have people there"),
        .summary = {{QStringLiteral("The rollout starts in Gdynia; the other warehouses follow later."), 7},
                    {QStringLiteral("The team trains the first shift in Gdynia on site, in one day."), 6},
                    {QStringLiteral("Next quarter's budget is unchanged; the topic comes back in June."), 8},
                    {QStringLiteral("The supplier's advance payment needs the board's approval."), 9},
                    {first + QStringLiteral(" prepares the cost breakdown, ") + second
                         + QStringLiteral(" the January delivery schedule."),
                     10}},
        .decisions = {{QStringLiteral("The rollout starts with the Gdynia warehouse."), 7},
                      {QStringLiteral("Next quarter's budget stays unchanged."), 8},
                      {QStringLiteral("The board approves the supplier's advance payment."), 9},
                      {QStringLiteral("The service contract is signed for two years."), std::nullopt}},
        .tasks = {{first + QStringLiteral(": cost breakdown by Friday."), 10},
                  {second + QStringLiteral(": January delivery schedule."), 12}},
        .others = otherList(false),
    };
    return meeting;
}

// recordSiteMeeting compares the running session's stem with this. A title without a slug still
// gives a string here, but writeSiteMeeting refuses such a title.
QString siteStem(const SiteMeeting& meeting)
{
    return siteBase + QLatin1Char('_') + MeetingTitle::slug(meeting.title).value_or(QString());
}

// Starts from listMeetings and not from listFolder, because recordSiteMeeting points listFolder at
// this very folder; the result is thus the same before and after that call. absolutePath() gives
// the parent, so the folder lands beside the listed one, one for each language.
QString siteFolder(const Stage& stage, const SiteMeeting& meeting)
{
    return QFileInfo(stage.listMeetings.url).absolutePath() + QStringLiteral("/site-")
         + transcriptLanguage::code(meeting.language);
}

// The coroutine holds its arguments by reference, so the stage and the meeting must live until the
// task ends. Everything the model reads at the start of a recording, from folder and device to
// language and title, is set before start() is called.
MainTask<StepResult> recordSiteMeeting(Stage& s, const SiteMeeting& meeting)
{
    // The settling turns offline mode off for the models pane; the website pictures keep the
    // mode the chapter before left.
    const bool offline = s.settings->offlineMode();
    if (auto idle = co_await s.waitUntilIdle(); !idle)
        co_return idle;
    s.settings->setOfflineMode(offline);
    // An import an earlier chapter left held would stand in the sidebar of every picture.
    if (s.importer->isRunning()) {
        // Cancelling alone is not enough for an import that is held at a gate: both gates are
        // opened as far as they go, with their passed count kept, so it can move on and end. Only
        // then can the wait below finish.
        s.importer->cancel();
        for (ImportGate* gate : {&s.decodeGate, &s.feedGate})
            gate->setState({gate->state().passed, std::numeric_limits<int>::max()});
        if (auto ended = co_await s.waitForImport(); !ended)
            co_return ended;
    }
    // Runs whether or not an import was going, so the outcome of one that had already ended is
    // cleared as well.
    s.importer->reset();
    // A copy of the list, since the loop removes entries from the settings it came from.
    const QList<ExtractTemplate> templates = s.settings->extractTemplates();
    for (const ExtractTemplate& saved : templates)
        s.settings->removeExtractTemplate(saved.id());
    s.settings->setLiveTextDirection(LiveTextDirection::newestAtBottom);
    // Confirms only when there is no confirmation yet, so an earlier one keeps its time.
    if (!s.model->consentConfirmedAt())
        s.model->confirmConsent();

    const QString folder = siteFolder(s, meeting);
    if (!QDir().mkpath(folder))
        co_return fileFailure(folder, QStringLiteral("the folder cannot be created"));
    // Written before the library is reloaded below, so that the reload finds them. mkpath also
    // succeeds on an existing folder, so the folder may already hold meetings.
    for (const SiteMeeting::Other& other : meeting.others)
        if (auto written = writeEarlierMeeting(folder, meeting.language, other); !written)
            co_return written;

    // Listing and recording use the same folder, so the new recording appears beside the earlier
    // meetings. writeSiteMeeting later takes its folder from listFolder.
    s.listFolder.value = MeetingsFolder{folder, false};
    s.recordingFolder.value = MeetingsFolder{folder, false};
    // The model learns of the new device list only through refreshDevices(); the check after the
    // start confirms that it chose this device.
    s.devices.value = {meeting.device};
    s.model->refreshDevices();
    s.microphone->setDead(false);
    s.model->setLanguage(meeting.language);
    s.model->setRecordsCall(false);
    s.model->setTitle(meeting.title);
    s.model->setGoal(meeting.goal);
    // The sidebar shows the space of the folder it lists.
    if (auto measured = co_await s.reloadLibrary(); !measured)
        co_return measured;

    // finished() only waits; whether the recording really began is read from the phase.
    co_await finished(s.model->start(), qApp);
    if (s.model->phase() != RecorderModel::Phase::recording)
        co_return unexpected(QStringLiteral("the recording did not start: ") + describe(s.model->startFailure()));
    // writeSiteMeeting clears and writes files by this stem. A recording under another one,
    // through a different title or start time, would stay in the folder as an extra meeting.
    if (!s.session() || s.session()->files().stem() != siteStem(meeting))
        co_return unexpected(QStringLiteral("the stem is not the meeting's"));
    if (s.model->selectedDeviceID() != meeting.device.id)
        co_return unexpected(QStringLiteral("the microphone is not the made-up one"));

    // Up to just past the first passage after the live ones.
    const int lastLive = meeting.live.isEmpty() ? 0 : *std::ranges::max_element(meeting.live);
    if (lastLive >= meeting.passages.size())
        co_return unexpected(QStringLiteral("no passage follows the live ones"));
    // Passage 7 starts at 461 s, so the recording is to reach 464 s, with the preview's sentence
    // under way.
    const double length = meeting.passages[lastLive].segment.start + 3;
    // 464 - 74 + 0.05 = 390.05 s are still to be delivered. The extra 0.05 s carries the tone past
    // the length, so the wait below does not hang on rounding. A length below 74 s makes this
    // negative, and the head start alone is enough.
    const double more = length - sourceHeadStart + 0.05;
    // A second at a time, as a microphone hands audio on, so no step of the recording sees
    // minutes arrive at once. (The call chapter's tones stay whole: its call levels are taken
    // per chunk.)
    if (more > 0)
        s.microphone->deliver(toneSamples(more), 16000);
    // The session is looked up anew at each check, as it may be gone by then; in that case the
    // condition is simply not met.
    if (auto reached = co_await s.waitUntil(QStringLiteral("the recording's length"),
                                            [&s, length] { return s.session() && s.session()->elapsed() >= length; });
        !reached)
        co_return reached;

    // Sent only after the audio has reached its length: the last live passage ends at 460 s, so no
    // settled text lies beyond the recorded 464 s.
    for (int n : meeting.live) {
        if (n < 1 || n > meeting.passages.size())
            co_return unexpected(QStringLiteral("no passage %1 to show live").arg(n));
        s.transcriber->send(TranscriptEvent{TranscriptEvent::Settled{meeting.passages[n - 1].segment}});
    }
    // The preview comes last, as the start of the passage that follows the settled ones.
    s.transcriber->send(TranscriptEvent{TranscriptEvent::Volatile{meeting.preview}});
    const qsizetype liveCount = meeting.live.size();
    // Waits until the session holds exactly as many segments as were sent and some unsettled text
    // too. A meeting with an empty preview could not meet this.
    if (auto shown = co_await s.waitUntil(QStringLiteral("live text"),
                                          [&s, liveCount] {
                                              const RecordingSession* session = s.session();
                                              return session && session->segments().size() == liveCount
                                                  && !session->volatileText().isEmpty();
                                          });
        !shown)
        co_return shown;
    co_return recordingFailure(s);
}

// Needs the state recordSiteMeeting left: the running recording and listFolder on the meeting's
// folder. The order of the writes matters, since the corrector and the extracts store read back
// what the steps before them wrote.
MainTask<StepResult> writeSiteMeeting(Stage& s, const SiteMeeting& meeting)
{
    // The recording must have ended before its files are removed, or it could still be writing to
    // them.
    co_await finished(s.model->stop(), qApp);
    if (s.model->phase() != RecorderModel::Phase::finished)
        co_return unexpected(QStringLiteral("the recording did not finish"));

    const auto slug = MeetingTitle::slug(meeting.title);
    if (!slug)
        co_return unexpected(QStringLiteral("no name for ") + meeting.title);
    const QString folder = s.listFolder.value.url;
    const MeetingFiles files(folder, siteBase + QLatin1Char('_') + *slug);
    // What the stopped recording left under the stem goes; other stems stay, also those
    // that merely begin with this one.
    QDir dir(folder);
    // entryList() returns an empty list for a missing folder just as for an empty one, so the
    // missing folder is caught here.
    if (!dir.exists())
        co_return fileFailure(folder, QStringLiteral("the folder cannot be read"));
    // Hidden and System bring in dot files and broken links, which would otherwise stay behind.
    // The list is complete before the first removal.
    const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : entries)
        if (files.ownsFileName(name))
            if (auto removed = removeItem(dir.filePath(name)); !removed)
                co_return removed;

    const QList<Segment> transcript = segments(meeting);
    const auto start = stemStart(siteBase);
    if (!start)
        co_return std::unexpected(start.error());
    if (auto written = writeFinishedMeeting(files, *start, meeting.language, meeting.title, transcript, siteSeconds);
        !written)
        co_return written;

    // One time for the speakers and all three extracts; an invalid date stops here, before it gets
    // into a file.
    const QDateTime madeAt = demoDate(15, 20);
    if (!madeAt.isValid())
        co_return unexpected(QStringLiteral("no date"));
    if (auto written = siteSpeakers(meeting, madeAt).write(files); !written)
        co_return coreFailure(written.error());

    // Reads the meeting back from its files, so the final transcript must be in the JSON by now.
    // The document is moved into the corrector below and must not be used after that.
    auto document = CorrectionDocument::load(files, std::nullopt);
    if (!document)
        co_return unexpected(QStringLiteral("the meeting has no final transcript"));
    // The work folder goes after the run: removal stands in for the Trash.
    TranscriptCorrector corrector(
        std::move(*document), s.afternoonClock, [](const QString& path) -> std::expected<void, PosixError> {
            // errno is read straight after the failed call, before another call can change it.
            if (std::remove(QFile::encodeName(path).constData()) != 0)
                return std::unexpected(PosixError{errno});
            return {};
        },
        [](int voice) { return QStringLiteral("Voice %1").arg(voice); },
        [](CallSide side) { return side == CallSide::me ? QStringLiteral("Me") : QStringLiteral("Them"); });
    // Returns no result, so success is read from the Markdown state.
    corrector.writeMarkdown();
    if (corrector.markdown() != TranscriptCorrector::MarkdownState::current)
        co_return unexpected(QStringLiteral("the corrected transcript was not written"));

    // A goal of nothing but spaces counts as no goal and is passed on as absent, not as an empty
    // text.
    const QString goal = meeting.goal.trimmed();
    const std::optional<QString> plannedGoal = goal.isEmpty() ? std::nullopt : std::optional<QString>(goal);
    if (auto planned = ExtractsStore::updateJSON(plannedGoal, std::nullopt, files); !planned)
        co_return coreFailure(planned.error());
    const ExtractsStore store = AppServices::extractsStore({});
    // Read after the plan is stored. The hash and the sources of the extract lines both come from
    // this transcript, so they refer to the same text.
    const auto extractsDocument = store.read(files);
    if (!extractsDocument)
        co_return coreFailure(extractsDocument.error());
    const QString hash = transcriptHash(extractsDocument->transcript);
    const std::pair<const ExtractDefinition&, const QList<SiteMeeting::Line>&> lists[] = {
        {ExtractDefinition::summary(), meeting.summary},
        {ExtractDefinition::decisions(), meeting.decisions},
        {ExtractDefinition::tasks(), meeting.tasks},
    };
    // Each list is resolved before its version is added, so a wrong passage number stores nothing
    // of that list; lists added before it stay.
    for (const auto& [definition, lines] : lists) {
        const auto made = extractLines(lines, extractsDocument->transcript);
        if (!made)
            co_return std::unexpected(made.error());
        if (auto added = store.addVersion(definition, BuiltInExtractsModel::info(), QString(), meeting.goal, madeAt,
                                          hash, *made, files);
            !added)
            co_return coreFailure(added.error());
    }
    // The stage's library still shows the state from before the rewrite until it is reloaded.
    co_return co_await s.reloadLibrary();
}

} // namespace vesmar::Screenshots
