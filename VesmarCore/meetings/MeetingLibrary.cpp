#include "MeetingLibrary.h"

#include "MeetingTitle.h"
#include "audio/WAVReader.h"
#include "base/Files.h"
#include "base/Log.h"
#include "base/Tasks.h"
#include "recording/LiveDraftRename.h"

#include <QFileInfo>
#include <QHash>
#include <QtConcurrent>

#include <sys/stat.h>

#include <algorithm>
#include <vector>
#include <cerrno>

namespace vesmar {
namespace {

constexpr double kSampleRate = 16000.0;

const QString kJson = QStringLiteral(".json");
const QString kWav = QStringLiteral(".wav");
const QString kM4a = QStringLiteral(".m4a");

// Call tracks sit beside the meeting's audio and never make a meeting of their own.
bool isCallTrack(const QString& name)
{
    const QString key = MeetingFiles::nameKey(name);
    for (const char* suffix : {".system.wav", ".mic.wav", ".system.m4a", ".mic.m4a"}) {
        if (key.endsWith(QLatin1String(suffix)))
            return true;
    }
    return false;
}

QString lowerExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

bool isRecordingExtension(const QString& extension)
{
    return extension == QLatin1String("wav") || extension == QLatin1String("m4a");
}

std::optional<double> secondsOf(const std::optional<MeetingHeader::Seconds>& seconds)
{
    return seconds ? seconds->value : std::nullopt;
}

std::optional<double> wavSeconds(const QString& path)
{
    const auto samples = MeetingScan::wavSamples(path);
    if (!samples || !*samples)
        return std::nullopt;
    return static_cast<double>(**samples) / kSampleRate;
}

void summariseHeader(MeetingSummary& summary, const MeetingHeader& header, const QSet<QString>& listing,
                     const StemName& stem)
{
    const MeetingFiles& files = summary.files;
    summary.state = MeetingSummary::State::finished;

    QString audioName = header.audioFile.isEmpty() ? files.stem() + kWav : header.audioFile;
    const QString extension = lowerExtension(audioName);
    if (isRecordingExtension(extension)) {
        // Only a plain name of the folder counts: the listing holds nothing else.
        if (listing.contains(audioName) && MeetingFiles::isPlainFileName(audioName))
            summary.audio = files::joined(files.folder(), audioName);
    } else {
        qCInfo(coreLog, "The meeting JSON names a file that is not a recording; the list ignores it");
    }
    if (!summary.audio) {
        if (listing.contains(files.stem() + kWav))
            summary.audio = files::joined(files.folder(), files.stem() + kWav);
        else if (listing.contains(files.stem() + kM4a))
            summary.audio = files::joined(files.folder(), files.stem() + kM4a);
    }

    if (header.title) {
        summary.title = MeetingTitle::clean(*header.title);
    }
    if (!summary.title && !header.titleSource)
        summary.title = stem.title;

    if (!summary.audio) {
        summary.duration = secondsOf(header.audioDuration);
    } else if (lowerExtension(*summary.audio) == QLatin1String("wav")) {
        summary.duration = wavSeconds(*summary.audio);
        if (!summary.duration)
            summary.duration = secondsOf(header.audioDuration);
    } else {
        summary.duration = secondsOf(header.audioDuration);
    }

    summary.startedAt = header.startedAt;
    summary.language = header.language;
    summary.stopReason = header.stopReason ? stopReason(*header.stopReason) : std::nullopt;
    summary.renamePending = header.pendingStem && header.pendingStem->from && header.pendingStem->to;
    if (!summary.audio && header.audioRemovedAt)
        summary.audioRemovedAt = MeetingHeader::parseDate(*header.audioRemovedAt);
    const auto offMac = [](const std::optional<MeetingHeader::PlaceMark>& mark) { return mark && mark->isOffMac; };
    summary.madeOffMac = offMac(header.live) || offMac(header.final) || (header.extracts && header.extracts->isOffMac);
    if (!summary.audio && isRecordingExtension(extension) && !header.audioRemovedAt)
        summary.missingAudio = files.fileNamed(audioName);
    if (header.knowledgeBase)
        summary.knowledgeBase = header.knowledgeBase->copy;
}

void summariseFiles(MeetingSummary& summary, const StemName& stem, const QSet<QString>& listing,
                    const std::optional<RecordingJournal::Entry>& entry)
{
    const MeetingFiles& files = summary.files;
    summary.state = MeetingSummary::State::incomplete;
    summary.startedAt = stem.startedAt;
    summary.title = stem.title;
    if (!listing.contains(files.stem() + kWav))
        return;
    summary.audio = files::joined(files.folder(), files.stem() + kWav);
    const auto samples = MeetingScan::wavSamples(*summary.audio);
    if (!samples || !*samples)
        return;
    const std::int64_t count = **samples;
    summary.duration = static_cast<double>(count) / kSampleRate;
    if (count >= 1 && !listing.contains(files.stem() + kJson) && entry) {
        summary.state = MeetingSummary::State::interrupted;
        summary.startedAt = entry->startedAt;
        summary.language = entry->language;
        // The title typed for the recording, which the journal keeps until it is finished.
        if (!summary.title && entry->title)
            summary.title = MeetingTitle::clean(*entry->title);
    }
}

// The recording being made or saved has no JSON until its stop writes it; it is no meeting
// cut short, nor one left incomplete.
void markRecording(MeetingFolderContents& contents, const MeetingFiles& recording)
{
    auto* meetings = std::get_if<MeetingFolderContents::Meetings>(&contents.value);
    if (!meetings)
        return;
    for (MeetingSummary& meeting : meetings->list) {
        if (meeting.state != MeetingSummary::State::finished && meeting.files.sameMeeting(recording))
            meeting.state = MeetingSummary::State::recording;
    }
}

enum class ItemKind { missing, directory, other };

// What stands at the path; a failing stat other than "no such item" counts as something
// that is not a usable folder.
ItemKind itemAt(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return errno == ENOENT || errno == ENOTDIR ? ItemKind::missing : ItemKind::other;
    return S_ISDIR(status.st_mode) ? ItemKind::directory : ItemKind::other;
}

} // namespace

bool MeetingSummary::newestFirst(const MeetingSummary& a, const MeetingSummary& b)
{
    if (a.startedAt != b.startedAt)
        return a.startedAt > b.startedAt;
    return a.files.stem() > b.files.stem();
}

QList<MeetingSummary> MeetingFolderContents::meetings() const
{
    if (const auto* meetings = std::get_if<Meetings>(&value))
        return meetings->list;
    return {};
}

namespace MeetingScan {

std::expected<std::optional<std::int64_t>, QString> wavSamples(const QString& path)
{
    const AppWAVInfo info = readAppWAV(path);
    switch (info.kind) {
    case AppWAVInfo::Kind::samples: return info.sampleCount;
    case AppWAVInfo::Kind::notFound: return std::nullopt;
    case AppWAVInfo::Kind::unreadable: break;
    }
    qCWarning(coreLog, "Cannot read the WAV of a listed meeting: %s", qPrintable(info.logText));
    return std::unexpected(info.logText);
}

MeetingSummary summary(const MeetingFiles& files, const StemName& stem, const QSet<QString>& listing,
                       const std::optional<RecordingJournal::Entry>& entry)
{
    MeetingSummary result{files};
    for (const QString& suffix : {QStringLiteral(".md"), QStringLiteral("_live.md"), QStringLiteral("_na-zywo.md")}) {
        if (listing.contains(files.stem() + suffix)) {
            result.transcript = files::joined(files.folder(), files.stem() + suffix);
            break;
        }
    }
    std::optional<MeetingHeader> header;
    if (listing.contains(files.stem() + kJson))
        header = readHeader(files.json());
    if (header)
        summariseHeader(result, *header, listing, stem);
    else
        summariseFiles(result, stem, listing, entry);
    return result;
}

MeetingFolderContents scan(const MeetingsFolder& folder, const QList<RecordingJournal::Entry>& journal,
                           const QTimeZone& zone)
{
    const QString path = folder.url;
    switch (itemAt(path)) {
    case ItemKind::missing:
        qCInfo(coreLog, "The meetings folder is missing; it is %s",
               folder.createsWhenMissing ? "the default, not created yet" : "a chosen folder");
        if (folder.createsWhenMissing)
            return {MeetingFolderContents::NotCreated{}};
        return {MeetingFolderContents::Unreachable{}};
    case ItemKind::other:
        qCWarning(coreLog, "The meetings folder is a file, not a folder");
        return {MeetingFolderContents::Unreachable{}};
    case ItemKind::directory: break;
    }
    const auto names = files::listNames(path);
    if (!names) {
        qCWarning(coreLog, "Cannot list the meetings folder: %s", qPrintable(errorLogText(names.error())));
        return {MeetingFolderContents::Unreachable{}};
    }
    const QSet<QString> listing(names->cbegin(), names->cend());

    QHash<QString, StemName> stems;
    for (const QString& name : *names) {
        if (isCallTrack(name))
            continue;
        for (const QString& suffix : {kJson, kWav}) {
            if (!name.endsWith(suffix))
                continue;
            const QString candidate = name.chopped(suffix.size());
            if (stems.contains(candidate))
                continue;
            if (auto stemName = StemName::parse(candidate, zone))
                stems.insert(candidate, std::move(*stemName));
        }
    }

    const QString folderKey = MeetingsFolder::storedPath(folder.url);
    QHash<QString, RecordingJournal::Entry> entries;
    for (const RecordingJournal::Entry& entry : journal) {
        if (MeetingsFolder::storedPath(entry.folder) == folderKey)
            entries.insert(entry.stem, entry); // a later entry of the same stem wins
    }

    // Meetings are read independently, so free pool threads share the work with this one.
    const QList<QString> keys = stems.keys();
    std::vector<std::optional<MeetingSummary>> read(static_cast<std::size_t>(keys.size()));
    parallelFor(keys.size(), [&](qsizetype index) {
        const QString& stem = keys[index];
        const auto entry = entries.constFind(stem);
        read[static_cast<std::size_t>(index)] = summary(MeetingFiles(folder.url, stem), stems.value(stem), listing,
                                                        entry == entries.cend() ? std::nullopt : std::optional(*entry));
    });
    QList<MeetingSummary> summaries;
    summaries.reserve(keys.size());
    for (auto& meeting : read)
        summaries.append(std::move(*meeting));
    std::sort(summaries.begin(), summaries.end(), &MeetingSummary::newestFirst);
    return {MeetingFolderContents::Meetings{std::move(summaries)}};
}

} // namespace MeetingScan

MeetingLibrary::MeetingLibrary(FolderFunction folder, std::optional<RecordingJournal> journal, QTimeZone zone,
                               QObject* parent)
    : MeetingLibrary(std::move(folder), std::move(journal), std::move(zone),
                     [](const MeetingsFolder& folder, const std::optional<RecordingJournal>& journal,
                        const QTimeZone& zone) {
                         // The task gets its own copies: it shares nothing with the library.
                         return QtConcurrent::run([folder, journal, zone] {
                             const QList<RecordingJournal::Entry> entries =
                                 journal ? journal->read() : QList<RecordingJournal::Entry>{};
                             return MeetingScan::scan(folder, entries, zone);
                         });
                     },
                     parent)
{
}

MeetingLibrary::MeetingLibrary(FolderFunction folder, std::optional<RecordingJournal> journal, QTimeZone zone,
                               ScanFunction scan, QObject* parent)
    : QObject(parent)
    , folder_(std::move(folder))
    , journal_(std::move(journal))
    , zone_(std::move(zone))
    , scan_(std::move(scan))
{
}

QFuture<void> MeetingLibrary::reload()
{
    const std::uint64_t generation = ++generation_;
    const MeetingsFolder folder = folder_();

    const QString storedPath = MeetingsFolder::storedPath(folder.url);
    if (!draftsRenamed_.contains(storedPath) && itemAt(folder.url) == ItemKind::directory) {
        if (LiveDraftRename::run(folder.url))
            draftsRenamed_.insert(storedPath);
    }

    const std::optional<MeetingFiles> recording = recording_ ? recording_() : std::nullopt;

    auto scanned = scan_(folder, journal_, zone_);
    auto waiter = std::make_shared<QPromise<void>>();
    waiter->start();
    waiters_.append(waiter);
    thenOn(scanned, this, [this, generation, recording](MeetingFolderContents contents) {
        if (recording)
            markRecording(contents, *recording);
        publish(generation, std::move(contents));
    });
    return waiter->future();
}

MeetingLibrary::~MeetingLibrary()
{
    for (const auto& waiter : std::exchange(waiters_, {}))
        waiter->finish();
}

void MeetingLibrary::publish(std::uint64_t generation, MeetingFolderContents contents)
{
    if (generation != generation_)
        return; // a later reload has started; its result is the one that counts
    if (!(contents == contents_)) {
        contents_ = std::move(contents);
        Q_EMIT contentsChanged();
    }
    if (!hasLoaded_) {
        hasLoaded_ = true;
        Q_EMIT hasLoadedChanged();
    }
    // The list now shows every reload started so far.
    for (const auto& waiter : std::exchange(waiters_, {}))
        waiter->finish();
}

} // namespace vesmar
