/*
 * Cleans meeting titles, derives the slug that goes into file stems, and keeps the title with its
 * source in the meeting JSON. Reading the JSON sorts the two fields into one stored state, and
 * that state decides whether an automatic title may be written: a title or removal by the user
 * blocks it. The same state, turned into a slug and composed into a stem, shows whether the files
 * still carry an outdated name.
 */
#include "MeetingTitle.h"

#include "base/Json.h"
#include "base/Text.h"

namespace vesmar::MeetingTitle {
namespace {

// Titles are limited in grapheme clusters, slugs in UTF-8 bytes.
constexpr qsizetype kMaxTitleCharacters = 200;
constexpr qsizetype kMaxSlugBytes = 100;

char32_t firstScalar(QStringView cluster)
{
    if (cluster.isEmpty())
        return 0;
    if (cluster.size() > 1 && cluster[0].isHighSurrogate() && cluster[1].isLowSurrogate())
        return QChar::surrogateToUcs4(cluster[0], cluster[1]);
    return cluster[0].unicode();
}

// The first scalar decides for white space, so a space with a combining mark is a separator as a
// whole. Otherwise every scalar must be a control character.
bool isSeparator(QStringView cluster)
{
    if (text::isWhiteSpace(firstScalar(cluster)))
        return true;
    for (const char32_t scalar : cluster.toUcs4()) {
        if (QChar::category(scalar) != QChar::Other_Control)
            return false;
    }
    return true;
}

bool isTrimmed(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

struct Joined {
    QString text;
    bool settled = false; // no more text after this can change the cleaned title
};

// The pieces of the text joined, as far as the cleaned title can take from them. A title can
// be as long as the file that holds it; only its start is looked at, in growing batches: a
// joining space can merge with a neighbour into one character, so the clusters appended are
// not the characters of the result. The walk stops once two characters more than are kept
// stand, so the kept ones are settled whatever follows.
Joined joinedStart(const QString& text)
{
    Joined joined;
    bool spacePending = false;
    qsizetype appended = 0;
    qsizetype nextCount = 2 * (kMaxTitleCharacters + 2);
    text::walkGraphemes(text, [&](QStringView cluster) {
        if (isSeparator(cluster)) {
            // Separators are only remembered here and written before the next text, so leading and
            // trailing ones vanish and a run becomes one space: "  a \n b " gives "a b".
            spacePending = !joined.text.isEmpty();
            return true;
        }
        if (std::exchange(spacePending, false)) {
            joined.text += QLatin1Char(' ');
            ++appended;
        }
        joined.text += cluster;
        if (++appended < nextCount)
            return true;
        // Each check counts the joined text from its start. Doubling the distance, 404 clusters
        // and then 808, keeps the total work in proportion to the text.
        nextCount *= 2;
        joined.settled = text::graphemeCount(joined.text) > kMaxTitleCharacters + 1;
        return !joined.settled;
    });
    return joined;
}

} // namespace

std::optional<QString> clean(const QString& text)
{
    const QString kept = text::graphemePrefix(joinedStart(text).text, kMaxTitleCharacters);
    qsizetype from = 0;
    qsizetype to = kept.size();
    while (from < to && isTrimmed(kept[from]))
        ++from;
    // The cut can leave a joining space at the end: 199 letters, a space and another word are cut
    // to 200 characters and trimmed to 199.
    while (to > from && isTrimmed(kept[to - 1]))
        --to;
    if (to == from)
        return std::nullopt;
    return kept.mid(from, to - from);
}

// False for a start that ends before the first check at 404 appended clusters, even if it already
// holds more than 200 characters.
bool cleansAlike(const QString& start)
{
    return joinedStart(start).settled;
}

// Clusters that start with a letter or number are kept whole, marks included, and each run of
// others between them becomes one hyphen: "Q3: plan (v2)" gives "Q3-plan-v2".
std::optional<QString> slug(const QString& title)
{
    QStringList out;
    bool separatorPending = false;
    for (const QString& cluster : text::graphemes(text::nfc(title))) {
        const char32_t first = firstScalar(cluster);
        if (text::isAlphabetic(first) || text::isNumeric(first)) {
            if (separatorPending && !out.isEmpty())
                out.append(QStringLiteral("-"));
            out.append(cluster);
            separatorPending = false;
        } else {
            separatorPending = true;
        }
    }
    qsizetype bytes = 0;
    for (const QString& cluster : out)
        bytes += cluster.toUtf8().size();
    // Whole clusters are dropped, so no character is split.
    while (bytes > kMaxSlugBytes) {
        bytes -= out.takeLast().toUtf8().size();
    }
    // The cut can end on a hyphen: 99 ASCII letters, a hyphen and "ab" make 102 bytes, shrink to
    // 100 and lose the hyphen here.
    while (!out.isEmpty() && out.last() == QLatin1String("-"))
        out.removeLast();
    const QString result = out.join(QString());
    if (result.isEmpty())
        return std::nullopt;
    const QString lower = text::fullLowercase(result);
    // Lowercase serves this comparison alone, and the slug returned keeps its case. "Live!" yields
    // no slug.
    if (lower == QLatin1String("live") || lower == QLatin1String("na-zywo"))
        return std::nullopt;
    return result;
}

Fields userFields(const std::optional<QString>& title, bool removed)
{
    return Fields{title, title || removed ? std::optional(userSource) : std::nullopt};
}

Stored storedIn(const QJsonObject& object)
{
    const auto title = json::readString(object.value(QLatin1String("title")));
    const auto source = json::readString(object.value(QLatin1String("titleSource")));
    // A title that cleans to nothing counts as absent, so a source beside it reads as a removal. A
    // title with a missing or unknown source counts as the user's.
    if (const auto cleaned = title ? clean(*title) : std::nullopt) {
        if (source == autoSource)
            return Stored{Stored::Automatic{*cleaned}};
        return Stored{Stored::Title{*cleaned}};
    }
    if (source)
        return Stored{Stored::RemovedByUser{}};
    return Stored{Stored::None{}};
}

Stored read(const MeetingFiles& files)
{
    const auto object = MeetingJSON::read(files.json());
    if (!object)
        return Stored{Stored::Unreadable{}};
    return storedIn(*object);
}

std::expected<void, MeetingJSON::Failure> writeUser(const std::optional<QString>& title, const MeetingFiles& files)
{
    const auto edited = MeetingJSON::edit(files.json(), [&](QJsonObject& object) {
        if (title)
            object.insert(QStringLiteral("title"), *title);
        else
            object.remove(QStringLiteral("title"));
        // Written on removal too: the source without a title is what later reads as removed by the
        // user and keeps automatic titles out.
        object.insert(QStringLiteral("titleSource"), userSource);
        return true;
    });
    if (!edited)
        return std::unexpected(edited.error());
    return {};
}

std::expected<bool, MeetingJSON::Failure> writeAutomatic(const QString& title, const MeetingFiles& files)
{
    const auto cleaned = clean(title);
    if (!cleaned)
        return false;
    return MeetingJSON::edit(files.json(), [&](QJsonObject& object) {
        // Asked again at writing time: the user may have typed a title meanwhile.
        const Stored stored = storedIn(object);
        if (!std::holds_alternative<Stored::Automatic>(stored.value) && !std::holds_alternative<Stored::None>(stored.value))
            return false;
        object.insert(QStringLiteral("title"), *cleaned);
        object.insert(QStringLiteral("titleSource"), autoSource);
        return true;
    });
}

// An automatic title may always be replaced. With no title stored, there must be no extracts and
// the stem must be bare, which holds when composing it without a slug gives it back.
bool acceptsAutomatic(const MeetingFiles& files, bool hasExtracts)
{
    const Stored stored = read(files);
    if (std::holds_alternative<Stored::Automatic>(stored.value))
        return true;
    if (!std::holds_alternative<Stored::None>(stored.value) || hasExtracts)
        return false;
    const auto parts = MeetingFiles::stemParts(files.stem());
    return parts && MeetingFiles::composeStem(parts->dateTimePart, parts->number, std::nullopt) == files.stem();
}

// After a removal the expected stem has no slug, as with a title that yields none. With no title
// stored or an unreadable JSON there is nothing to compare, so the stem stands.
bool stemLagsBehind(const MeetingFiles& files, const Stored& stored)
{
    std::optional<QString> titleSlug;
    if (const auto* title = std::get_if<Stored::Title>(&stored.value))
        titleSlug = slug(title->text);
    else if (const auto* automatic = std::get_if<Stored::Automatic>(&stored.value))
        titleSlug = slug(automatic->text);
    else if (!std::holds_alternative<Stored::RemovedByUser>(stored.value))
        return false;
    const auto parts = MeetingFiles::stemParts(files.stem());
    if (!parts)
        return false;
    return MeetingFiles::composeStem(parts->dateTimePart, parts->number, titleSlug) != files.stem();
}

} // namespace vesmar::MeetingTitle
