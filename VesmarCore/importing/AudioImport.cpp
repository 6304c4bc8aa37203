/*
 * Orders the stages of an import, names its errors, and settles which date an imported meeting
 * gets. For the date, choose fetches the file's times through a lookup and hands them to pick,
 * which decides from its arguments alone and falls back to the import time. One table serves both
 * directions between a date source and its text.
 */
#include "importing/AudioImport.h"

#include <QFileInfo>

namespace vesmar {

bool AudioImportStage::isEarlierThan(const AudioImportStage& other) const
{
    // The index follows the order of the variant's alternatives, so reordering them changes the
    // result: Decoding at 0.9 is earlier than Transcribing at 0.1.
    if (value.index() != other.value.index())
        return value.index() < other.value.index();
    if (const auto* d = std::get_if<Decoding>(&value))
        return d->fraction < std::get<Decoding>(other.value).fraction;
    if (const auto* t = std::get_if<Transcribing>(&value))
        return t->fraction < std::get<Transcribing>(other.value).fraction;
    // Two Saving stages are equal, so neither is earlier.
    return false;
}

QString caseName(AudioImportError e)
{
    switch (e) {
    case AudioImportError::folderUnreachable:
        return QStringLiteral("folderUnreachable");
    case AudioImportError::unreadable:
        return QStringLiteral("unreadable");
    case AudioImportError::unsupported:
        return QStringLiteral("unsupported");
    case AudioImportError::damaged:
        return QStringLiteral("damaged");
    case AudioImportError::noAudio:
        return QStringLiteral("noAudio");
    case AudioImportError::tooLong:
        return QStringLiteral("tooLong");
    case AudioImportError::diskFull:
        return QStringLiteral("diskFull");
    case AudioImportError::destinationExists:
        return QStringLiteral("destinationExists");
    case AudioImportError::notWritable:
        return QStringLiteral("notWritable");
    case AudioImportError::verificationFailed:
        return QStringLiteral("verificationFailed");
    case AudioImportError::sampleRateRefused:
        return QStringLiteral("sampleRateRefused");
    }
    return {};
}

namespace {

// rawValue and sourceNamed both read this table; a source without a row here gets an empty text
// and cannot be found by name.
constexpr std::pair<ImportDate::Source, const char*> kSources[] = {
    {ImportDate::Source::fileName, "fileName"}, {ImportDate::Source::created, "created"},
    {ImportDate::Source::modified, "modified"}, {ImportDate::Source::importTime, "importTime"},
    {ImportDate::Source::user, "user"},
};

} // namespace

QString ImportDate::rawValue(Source source)
{
    for (const auto& [s, raw] : kSources)
        if (s == source)
            return QString::fromLatin1(raw);
    return {};
}

std::optional<ImportDate::Source> ImportDate::sourceNamed(QStringView raw)
{
    for (const auto& [s, text] : kSources)
        if (raw == QLatin1String(text))
            return s;
    return std::nullopt;
}

ImportDate ImportDate::pick(const std::optional<QDateTime>& nameDate, const std::optional<QDateTime>& created,
                            const std::optional<QDateTime>& modified, const QDateTime& importTime)
{
    // A date after the import time is refused, since a recording cannot be newer than its import.
    const auto usable = [&](const std::optional<QDateTime>& d) { return d && d->isValid() && *d <= importTime; };
    if (usable(nameDate))
        return {*nameDate, Source::fileName};
    // Created at 10:00 and modified at 09:00 fails this test, so the modification time is taken
    // below; an unusable modification time cannot outrank the creation time.
    if (usable(created) && (!usable(modified) || *created <= *modified))
        return {*created, Source::created};
    if (usable(modified))
        return {*modified, Source::modified};
    return {importTime, Source::importTime};
}

FileDates FileDates::of(const QString& file)
{
    const QFileInfo info(file);
    FileDates dates;
    // A missing file leaves both dates empty, and pick then has only the name date and the import
    // time to choose from.
    if (info.exists()) {
        if (const QDateTime birth = info.birthTime(); birth.isValid())
            dates.created = birth;
        if (const QDateTime changed = info.lastModified(); changed.isValid())
            dates.modified = changed;
    }
    return dates;
}

ImportDate ImportDate::choose(const QString& file, const std::optional<QDateTime>& nameDate,
                              const QDateTime& importTime, const FileDatesLookup& dates)
{
    // An empty lookup function would throw when called, so it falls back to the file system.
    const FileDates found = dates ? dates(file) : FileDates::of(file);
    return pick(nameDate, found.created, found.modified, importTime);
}

} // namespace vesmar
