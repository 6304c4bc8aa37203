/*
 * Turns meeting summaries into one item per meeting with its sizes on disk, the state of its
 * audio, and whether its recording may be removed or compressed. The measurement lists each folder
 * once and then works out every meeting from that shared listing, reading the JSON of finished
 * meetings on the way. The totals, estimates and age filter use only the measured values and do
 * not touch the disk again. A folder that does not list fails the whole measurement, while a JSON
 * that does not read only keeps its own meeting from being selectable.
 */
#include "importing/RecordingSpace.h"

#include "base/Files.h"
#include "base/Log.h"
#include "importing/AudioCompression.h"
#include "importing/MeetingAudio.h"
#include "importing/Saturating.h"
#include "meetings/MeetingJSON.h"
#include "meetings/MeetingRename.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <limits>

namespace vesmar {

namespace {

// Goes by the extension alone, so "x.WAV" counts as wav. No path and an unfamiliar extension both
// give none, and measureOne then decides between removed and missing.
std::optional<RecordingSpace::Audio> audioOf(const std::optional<QString>& audio)
{
    if (!audio)
        return std::nullopt;
    const QString extension = QFileInfo(*audio).suffix().toLower();
    if (extension == QLatin1String("wav"))
        return RecordingSpace::Audio::wav;
    if (extension == QLatin1String("m4a"))
        return RecordingSpace::Audio::m4a;
    return std::nullopt;
}

// names is the listing of the whole folder, which may hold other meetings' files too. unreadable
// is a running count across meetings and is only ever raised here.
RecordingSpace::Item measureOne(const MeetingSummary& meeting, const QStringList& names, bool busy, int& unreadable)
{
    const MeetingFiles& files = meeting.files;
    RecordingSpace::Item item{files, meeting.startedAt};
    // Expected and listed names both go through nameKey before they are compared; a raw name on
    // either side could miss its track.
    const QString wavKey = MeetingFiles::nameKey(files.stem() + QStringLiteral(".wav"));
    const QString callKey = MeetingFiles::nameKey(files.stem() + QStringLiteral(".system.wav"));
    const QString micKey = MeetingFiles::nameKey(files.stem() + QStringLiteral(".mic.wav"));
    const QString mdKey = MeetingFiles::nameKey(files.stem() + QStringLiteral(".md"));
    const QSet<QString> trackKeys{wavKey, callKey, micKey,
                                  MeetingFiles::nameKey(files.stem() + QStringLiteral(".m4a")),
                                  MeetingFiles::nameKey(files.stem() + QStringLiteral(".system.m4a")),
                                  MeetingFiles::nameKey(files.stem() + QStringLiteral(".mic.m4a"))};
    bool wavPresent = false;
    bool trackPresent = false;
    bool mdPresent = false;
    for (const QString& name : names) {
        if (!files.ownsFileName(name))
            continue;
        const std::int64_t size = MeetingAudio::fileSize(files::joined(files.folder(), name));
        const QString key = MeetingFiles::nameKey(name);
        mdPresent = mdPresent || key == mdKey;
        // Whatever the meeting owns that is not a ".wav" or ".m4a" counts as text, its JSON
        // included.
        if (!MeetingAudio::isRecordingExtension(QFileInfo(name).suffix())) {
            item.textBytes = saturatingAdd(item.textBytes, size);
            continue;
        }
        item.audioBytes = saturatingAdd(item.audioBytes, size);
        // A recording under some other owned name is in audioBytes but in none of the three track
        // sizes, so the estimates leave it out.
        if (key == wavKey)
            item.wavBytes = saturatingAdd(item.wavBytes, size);
        else if (key == callKey)
            item.callWAVBytes = saturatingAdd(item.callWAVBytes, size);
        else if (key == micKey)
            item.micWAVBytes = saturatingAdd(item.micWAVBytes, size);
        wavPresent = wavPresent || key == wavKey || key == callKey || key == micKey;
        trackPresent = trackPresent || trackKeys.contains(key);
    }

    std::optional<QJsonObject> json;
    // An unfinished meeting leaves json empty, which also makes it neither selectable nor
    // compressible below.
    if (meeting.state == MeetingSummary::State::finished) {
        auto read = MeetingJSON::read(files.json());
        // Only a JSON that exists and fails to read counts as unreadable; an absent one does not.
        if (read)
            json = std::move(*read);
        else if (files::exists(files.json()))
            ++unreadable;
    }
    // The summary's audio path decides first. The removal mark in the JSON matters only when that
    // path names no wav or m4a.
    if (const auto audio = audioOf(meeting.audio))
        item.audio = *audio;
    else
        item.audio = json && json->value(QLatin1String("audioRemovedAt")).isString() ? RecordingSpace::Audio::removed
                                                                                    : RecordingSpace::Audio::missing;
    // The "final" key counts whatever its value is, and the ".md" file is enough by itself.
    item.hasFinal = (json && json->contains(QLatin1String("final"))) || mdPresent;
    // A removal cut short (a kill, a Trash that refused a file) leaves tracks beside a marked
    // JSON and no main track: they stay offered for removal until they are gone, never for
    // compression.
    const bool removedInPart = item.audio == RecordingSpace::Audio::removed && trackPresent;
    // An unfinished rename is looked for both in the summary and in the JSON as just read; either
    // one keeps the meeting from being offered.
    item.isSelectable = !busy && (meeting.audio || removedInPart) && json && !meeting.renamePending &&
                        !MeetingJSON::pendingStem(*json);
    item.isCompressible = item.isSelectable && wavPresent && !removedInPart;
    // The summary's length wins over the JSON's. With neither, duration stays empty and both
    // estimates give 0.
    if (meeting.duration)
        item.duration = meeting.duration;
    else if (json && json->value(QLatin1String("audioDuration")).isDouble())
        item.duration = json->value(QLatin1String("audioDuration")).toDouble();
    return item;
}

} // namespace

// For 100 seconds the estimate is 400,000 bytes a track. Tracks of 3,200,000, 300,000 and 0 bytes
// then give 400,000 + 300,000 + 0 = 700,000.
std::int64_t RecordingSpace::Item::estimatedCompressedBytes() const
{
    if (!isCompressible || !duration)
        return 0;
    const std::int64_t estimate = AudioCompression::estimatedBytes(*duration);
    std::int64_t compressed = 0;
    for (const std::int64_t wav : {wavBytes, callWAVBytes, micWAVBytes})
        compressed = saturatingAdd(compressed, std::min(wav, estimate));
    return compressed;
}

// With the same tracks of 3,200,000, 300,000 and 0 bytes and an estimate of 400,000, only the
// first is larger, so the result is 2,800,000. Together with the 700,000 above that makes the
// 3,500,000 bytes of the WAVs.
std::int64_t RecordingSpace::Item::estimatedSavedBytes() const
{
    if (!isCompressible || !duration)
        return 0;
    const std::int64_t estimate = AudioCompression::estimatedBytes(*duration);
    std::int64_t saved = 0;
    for (const std::int64_t wav : {wavBytes, callWAVBytes, micWAVBytes})
        if (wav > estimate)
            saved = saturatingAdd(saved, wav - estimate);
    return saved;
}

std::optional<RecordingSpace> RecordingSpace::measure(const QList<MeetingSummary>& meetings, const QSet<QString>& busy)
{
    QHash<QString, QStringList> listings;
    for (const MeetingSummary& m : meetings) {
        // The same stored form of the path is the key here and in the lookup below. Another form
        // there would find an empty listing and measure the meeting as 0 bytes.
        const QString folder = MeetingsFolder::storedPath(m.files.folder());
        if (listings.contains(folder))
            continue;
        auto names = files::listNames(m.files.folder());
        // One folder that does not list ends the measurement, since totals without it would look
        // like real but smaller ones.
        if (!names) {
            qCWarning(coreLog, "Cannot list the meetings folder to measure it: %s", qUtf8Printable(errorLogText(names.error())));
            return std::nullopt;
        }
        listings.insert(folder, *names);
    }
    int unreadable = 0;
    RecordingSpace space;
    for (const MeetingSummary& m : meetings)
        space.items.append(measureOne(m, listings.value(MeetingsFolder::storedPath(m.files.folder())),
                                      busy.contains(m.files.stem()), unreadable));
    if (unreadable > 0)
        qCWarning(coreLog, "Meeting JSON files that do not read, measured without them: %ld", long(unreadable));
    return space;
}

std::int64_t RecordingSpace::totalAudioBytes() const
{
    std::int64_t sum = 0;
    for (const Item& i : items)
        sum = saturatingAdd(sum, i.audioBytes);
    return sum;
}

std::int64_t RecordingSpace::totalTextBytes() const
{
    std::int64_t sum = 0;
    for (const Item& i : items)
        sum = saturatingAdd(sum, i.textBytes);
    return sum;
}

std::int64_t RecordingSpace::estimatedSavedBytes() const
{
    std::int64_t sum = 0;
    for (const Item& i : items)
        sum = saturatingAdd(sum, i.estimatedSavedBytes());
    return sum;
}

QList<RecordingSpace::Item> RecordingSpace::olderItems(const QDateTime& before) const
{
    QList<Item> older;
    // An item that started exactly at the date is left out.
    for (const Item& i : items)
        if (i.isSelectable && i.startedAt < before)
            older.append(i);
    return older;
}

QDateTime RecordingSpace::cutoff(Age age, const QDateTime& now)
{
    switch (age) {
    case Age::week:
        return now.addDays(-7);
    case Age::threeWeeks:
        return now.addDays(-21);
    case Age::threeMonths:
        return now.addMonths(-3);
    }
    // Reached only with a value outside the enumeration.
    return now;
}

} // namespace vesmar
