/*
 * Builds, checks and takes apart the names of a meeting's files, which share a stem made of the
 * start minute, an optional number and an optional slug. To name a new meeting, the folder is
 * listed once into a StemsInUse set and numbers are tried until a stem is free; createNew also
 * claims the first file and tries again when the name is already taken. Taken stems and owned
 * files are both compared through nameKey, so the two answers agree on letter case and composed
 * characters. Reading goes the other way, through anchored patterns that also tell the leftover
 * sweep which names it may act on.
 */
#include "MeetingFiles.h"

#include "MeetingTitle.h"
#include "MeetingsFolder.h"
#include "base/Files.h"
#include "base/Text.h"

#include <QRegularExpression>

#include <algorithm>
#include <cerrno>

namespace vesmar {
namespace {

const QString kWav = QStringLiteral(".wav");
// Both draft suffixes begin with "_", so cutting a name at its first "." does not give the
// meeting's stem; ownsFileName and StemsInUse test for them separately. They are compared with
// keys, so they must stay in lower case.
const QString kLiveDraft = QStringLiteral("_live.md");
const QString kLegacyLiveDraft = QStringLiteral("_na-zywo.md");

QString dateTimePart(const QDateTime& startedAt, const QTimeZone& zone)
{
    const QDateTime local = startedAt.toTimeZone(zone);
    const QDate d = local.date();
    const QTime t = local.time();
    // Zero padding gives the fixed widths the patterns below expect: 5 March 2024 at 9:07 becomes
    // "2024-03-05_0907". Seconds are dropped, so meetings begun in one minute share this part.
    return QString::asprintf("%04d-%02d-%02d_%02d%02d", d.year(), d.month(), d.day(), t.hour(), t.minute());
}

bool isAsciiDigits(QStringView text)
{
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return !text.isEmpty();
}

} // namespace

MeetingFiles::MeetingFiles(QString folder, QString stem)
    : folder_(std::move(folder))
    , stem_(std::move(stem))
{
}

QString MeetingFiles::url(QStringView suffix) const
{
    return files::joined(folder_, stem_ + suffix);
}

QString MeetingFiles::audio() const { return url(kWav); }
QString MeetingFiles::micAudio() const { return url(u".mic.wav"); }
QString MeetingFiles::callAudio() const { return url(u".system.wav"); }
QString MeetingFiles::liveDraft() const { return url(kLiveDraft); }
QString MeetingFiles::legacyLiveDraft() const { return url(kLegacyLiveDraft); }
QString MeetingFiles::json() const { return url(u".json"); }
QString MeetingFiles::transcript() const { return url(u".md"); }

QString MeetingFiles::extractFile(const QString& id) const
{
    return url(QString(QLatin1Char('.') + id + QStringLiteral(".md")));
}

std::optional<QString> MeetingFiles::fileNamed(QStringView name) const
{
    if (!isPlainFileName(name))
        return std::nullopt;
    return files::joined(folder_, name.toString());
}

std::expected<QByteArray, PosixError> MeetingFiles::readLiveDraft(qsizetype limit) const
{
    auto current = files::readAllUpTo(liveDraft(), limit);
    // Only a missing file leads to the older name. Any other failure, such as EFBIG, is returned,
    // so an existing current draft is not hidden by an old one.
    if (current || current.error().code != ENOENT)
        return current;
    auto legacy = files::readAllUpTo(legacyLiveDraft(), limit);
    if (legacy || legacy.error().code != ENOENT)
        return legacy;
    // Reading the current name again makes the reported failure its own, and finds a draft that
    // appeared there after the first attempt.
    return files::readAllUpTo(liveDraft(), limit);
}

bool MeetingFiles::sameMeeting(const MeetingFiles& other) const
{
    // Stems are compared exactly here, not by nameKey, so two that differ only in case are
    // different meetings.
    return stem_ == other.stem_ && MeetingsFolder::storedPath(folder_) == MeetingsFolder::storedPath(other.folder_);
}

QString MeetingFiles::nameKey(const QString& name)
{
    return text::fullLowercase(text::nfc(name));
}

bool MeetingFiles::nameLess(const QString& a, const QString& b)
{
    // Comparing UTF-16 units would put U+1F600, stored as a surrogate pair starting with D83D,
    // before U+FF01; whole code points give the right order.
    const QList<uint> left = text::nfc(a).toUcs4();
    const QList<uint> right = text::nfc(b).toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

bool MeetingFiles::ownsFileName(QStringView name) const
{
    const QString key = nameKey(name.toString());
    // The "." required after the stem keeps "2024-05-01_0930" from owning "2024-05-01_0930-2.wav".
    const QString stemKey = nameKey(stem_);
    // Hidden files of the stem (notes and temporary names of its writes) go with it too.
    return key.startsWith(stemKey + QLatin1Char('.')) || key.startsWith(QLatin1Char('.') + stemKey + QLatin1Char('.'))
        || key == stemKey + kLiveDraft || key == stemKey + kLegacyLiveDraft;
}

StemsInUse::StemsInUse(const QStringList& names)
{
    for (const QString& name : names) {
        QString key = MeetingFiles::nameKey(name);
        if (key.startsWith(QLatin1Char('.')))
            key.remove(0, 1);
        // The first dot ends the stem, so "2024-05-01_0930.mic.wav" reserves "2024-05-01_0930". A
        // name without a dot reserves nothing.
        const qsizetype dot = key.indexOf(QLatin1Char('.'));
        if (dot >= 0)
            keys_.insert(key.left(dot));
        // "2024-05-01_0930_live.md" reserves two stems: "2024-05-01_0930_live" from the cut above,
        // as it could be that stem's transcript, and "2024-05-01_0930" here, as it could be that
        // one's draft.
        for (const QString& draft : {kLiveDraft, kLegacyLiveDraft}) {
            if (key.endsWith(draft))
                keys_.insert(key.chopped(draft.size()));
        }
    }
}

bool StemsInUse::isTaken(const QString& stem) const
{
    return keys_.contains(MeetingFiles::nameKey(stem));
}

void StemsInUse::add(const QString& stem)
{
    keys_.insert(MeetingFiles::nameKey(stem));
}

namespace {

// The first stem of the minute that no listed name belongs to.
QString firstFreeStem(const QString& base, const std::optional<QString>& slug, const StemsInUse& inUse)
{
    // The first try carries no number, so with the slug "standup" the order is
    // "2024-05-01_0930_standup", then "2024-05-01_0930-2_standup"; "-1" is not produced. The whole
    // stem is tested, so another slug in the same minute does not force a number.
    for (std::int64_t n = 1;; ++n) {
        const QString candidate = MeetingFiles::composeStem(base, n == 1 ? std::nullopt : std::optional(n), slug);
        if (!inUse.isTaken(candidate))
            return candidate;
    }
}

std::optional<QString> slugOf(const std::optional<QString>& title)
{
    return title ? MeetingTitle::slug(*title) : std::nullopt;
}

} // namespace

MeetingFiles MeetingFiles::makeNew(const QString& folder, const QDateTime& startedAt,
                                   const std::optional<QString>& title, const QTimeZone& zone)
{
    // An unreadable folder counts as empty: the claim of createNew still decides.
    const StemsInUse inUse(files::listNames(folder).value_or(QStringList{}));
    // Nothing is reserved here: a second call before any file is created returns the same stem.
    return MeetingFiles(folder, firstFreeStem(dateTimePart(startedAt, zone), slugOf(title), inUse));
}

std::expected<MeetingFiles, PosixError> MeetingFiles::createNew(const QString& folder, const QDateTime& startedAt,
                                                                const std::optional<QString>& title,
                                                                const QTimeZone& zone, QStringView firstSuffix,
                                                                const Claim& claim)
{
    const QString base = dateTimePart(startedAt, zone);
    const std::optional<QString> slug = slugOf(title);
    StemsInUse inUse(files::listNames(folder).value_or(QStringList{}));
    for (;;) {
        MeetingFiles files(folder, firstFreeStem(base, slug, inUse));
        const QString first = files.url(firstSuffix);
        // The listing may be out of date by now, so this exclusive step decides who gets the stem.
        // An empty claim means creating the file itself.
        const auto claimed = claim ? claim(first) : files::createExclusive(first);
        if (claimed)
            return files;
        // Only EEXIST is worth another number; a failure such as a missing folder would meet the
        // next name too, and the loop would not end.
        if (claimed.error().code != EEXIST)
            return std::unexpected(claimed.error());
        // Without this the unchanged set would offer the refused stem again forever.
        inUse.add(files.stem());
    }
}

QString MeetingFiles::composeStem(QStringView dateTimePart, std::optional<std::int64_t> number,
                                  const std::optional<QString>& slug)
{
    QString stem = dateTimePart.toString();
    if (number)
        stem += QLatin1Char('-') + QString::number(*number);
    if (slug)
        stem += QLatin1Char('_') + *slug;
    return stem;
}

std::optional<MeetingFiles::StemParts> MeetingFiles::stemParts(QStringView stem)
{
    // The number must be followed by "_" or the end, so "2024-05-01_0930-2x" gives nothing. Digits
    // are not checked against the calendar.
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{4})(?:-([0-9]+))?(?:_|$)"));
    const auto match = pattern.match(stem.toString());
    if (!match.hasMatch())
        return std::nullopt;
    StemParts parts{match.captured(1), std::nullopt};
    if (match.hasCaptured(2)) {
        bool ok = false;
        // A number too large for 64 bits is left out, while the date-time part is still returned.
        const qlonglong n = match.capturedView(2).toLongLong(&ok);
        if (ok)
            parts.number = n;
    }
    return parts;
}

bool MeetingFiles::isPlainFileName(QStringView name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(QLatin1Char('/'))
        && !name.contains(QChar(0));
}

namespace {
const QRegularExpression& stemPattern()
{
    // The number's group does not capture, which keeps the slug at group 6; StemName::parse relies
    // on groups 1 to 6 in this order.
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})_([0-9]{2})([0-9]{2})(?:-[0-9]+)?(?:_(.+))?$"));
    return pattern;
}
} // namespace

bool MeetingFiles::isValidStem(QStringView stem)
{
    // The pattern cannot replace these checks: its "$" also matches before a final line break, and
    // its slug part accepts dots. Calendar ranges are not tested, so a valid stem can still fail
    // StemName::parse.
    if (!isPlainFileName(stem) || stem.contains(QLatin1Char('.')) || stem.contains(QLatin1Char('\n'))
        || stem.contains(QLatin1Char('\r')))
        return false;
    return stemPattern().match(stem.toString()).hasMatch();
}

namespace {

// A whole name: %1 stands for a stem as isValidStem takes it, %2 and %3 for the random part of
// a temporary name, a number in base 36 as QString::number writes it, of a 32-bit number and of
// a 64-bit one.
QRegularExpression namePattern(const QString& pattern)
{
    const QString stem = QStringLiteral("[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{4}(?:-[0-9]+)?(?:_[^./\\x00\\r\\n]+)?");
    // The group makes "^" and "$" hold for each alternative; without it they would bind only the
    // first and the last.
    QString whole = QStringLiteral("^(?:") + pattern + QStringLiteral(")$");
    // The lengths are those of the largest values in base 36: 7 digits for 32 bits and 13 for 64
    // bits, with no leading zero.
    whole.replace(QStringLiteral("%1"), stem)
        .replace(QStringLiteral("%2"), QStringLiteral("(?:0|[1-9a-z][0-9a-z]{0,6})"))
        .replace(QStringLiteral("%3"), QStringLiteral("(?:0|[1-9a-z][0-9a-z]{0,12})"));
    return QRegularExpression(whole);
}

} // namespace

// The live draft has no alternative of its own: in "2024-05-01_0930_live.md" the "_live" passes as
// the stem's slug.
bool MeetingFiles::isWrittenWhole(QStringView name)
{
    // The notes are the importer's and those of a meeting's audio, which write them so.
    static const QRegularExpression current = namePattern(
        QStringLiteral(R"(%1(?:\.[^./\x00\r\n]+)?\.md|%1\.json|\.%1\.(?:import\.pending|compressing|removing))"));
    // A finished recording's JSON went through ".<stem>.json.finishing.tmp-<random>", and a
    // final transcript through ".<stem>.md.new-<random>", each written whole there first.
    static const QRegularExpression older =
        namePattern(QStringLiteral(R"(%1\.json\.finishing|\.%1\.json\.finishing\.tmp-%2|\.%1\.md\.new-%3)"));
    const QString text = name.toString();
    return current.match(text).hasMatch() || older.match(text).hasMatch();
}

bool MeetingFiles::isOlderWriteLeftover(QStringView name)
{
    // The same form is the last alternative of the older names in isWrittenWhole, so a change here
    // belongs there too.
    static const QRegularExpression pattern = namePattern(QStringLiteral(R"(\.%1\.md\.new-%3)"));
    return pattern.match(name.toString()).hasMatch();
}

int MeetingFiles::sweepWriteLeftovers(const QString& folder, const QDateTime& before)
{
    // These two tests bring the folder's naming rules to the general sweep; loosening either one
    // widens what may be deleted.
    return files::sweepWriteLeftovers(folder, before, [](const QString& name) { return isWrittenWhole(name); },
                                      [](const QString& name) { return isOlderWriteLeftover(name); });
}

std::optional<StemName> StemName::parse(QStringView stem, const QTimeZone& zone)
{
    const auto match = stemPattern().match(stem.toString());
    if (!match.hasMatch())
        return std::nullopt;
    int numbers[5] {};
    for (int i = 0; i < 5; ++i) {
        const QStringView group = match.capturedView(i + 1);
        if (!isAsciiDigits(group))
            return std::nullopt;
        numbers[i] = group.toInt();
    }
    const auto [year, month, day, hour, minute] = numbers;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59)
        return std::nullopt;
    // The range test above lets 31 February through; QDate knows the month lengths and leap years.
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    QDateTime startedAt(date, QTime(hour, minute), zone);
    if (!startedAt.isValid()) {
        // A local time in a daylight-saving gap: read it as the calendar does, with the
        // offset in force before the gap, which moves it forward by the gap.
        const QDateTime asUtc(date, QTime(hour, minute), QTimeZone::utc());
        // With clocks going from +1 h to +2 h at 02:00, a stem saying 02:30 takes the offset of
        // the day before, 3600 s, giving 01:30 UTC, which the zone shows as 03:30.
        const int before = zone.offsetFromUtc(asUtc.addDays(-1));
        startedAt = asUtc.addSecs(-before).toTimeZone(zone);
    }
    if (!startedAt.isValid())
        return std::nullopt;
    // Moving over a gap can cross midnight, as where a zone skipped a whole day; a start on
    // another date than the stem's is refused.
    const QDate readBack = startedAt.toTimeZone(zone).date();
    if (readBack != date)
        return std::nullopt;

    std::optional<QString> title;
    if (match.hasCaptured(6)) {
        QString text = match.captured(6);
        // The slug "weekly-standup" reads as "weekly standup"; underscores stay as they are.
        text.replace(QLatin1Char('-'), QLatin1Char(' '));
        qsizetype from = 0;
        qsizetype to = text.size();
        while (from < to && (text[from] == QLatin1Char(' ') || text[from] == QLatin1Char('\t')))
            ++from;
        while (to > from && (text[to - 1] == QLatin1Char(' ') || text[to - 1] == QLatin1Char('\t')))
            --to;
        // A slug of hyphens alone is all spaces by now, so it leaves no title instead of an empty
        // one.
        if (to > from)
            title = text.mid(from, to - from);
    }
    return StemName{startedAt, title};
}

} // namespace vesmar
