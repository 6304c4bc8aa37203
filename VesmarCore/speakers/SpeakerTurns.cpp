/*
 * Decides which voice speaks in each segment, from timed turns that may overlap. Turns are merged
 * per voice, then cut into pieces that no longer overlap, and a segment takes a voice of the
 * person who fills more than 60 percent of its spoken time. When voices carry call sides, a
 * segment with a known side is matched against the turns of that side, and silent segments between
 * two of the same person are filled. Assignments keep one entry per segment, so callers can pair
 * them by index.
 */
#include "MeetingSpeakers.h"

#include <algorithm>
#include <map>

namespace vesmar {

namespace SpeakerTurns {
namespace {

bool byStartThenEnd(const Turn& a, const Turn& b)
{
    if (a.start != b.start)
        return a.start < b.start;
    return a.end < b.end;
}

double length(const Turn& t)
{
    return t.end - t.start;
}

// The voice of one piece of time covered by several turns: the innermost turn wins, and
// turns that overlap in part share the overlap at its middle.
int pieceVoice(std::vector<Turn> covering, double lo, double hi)
{
    // Shortest first, then lowest voice number, so the outcome does not depend on the order in
    // which the turns came in.
    std::stable_sort(covering.begin(), covering.end(), [](const Turn& a, const Turn& b) {
        if (length(a) != length(b))
            return length(a) < length(b);
        return a.voice < b.voice;
    });
    Turn current = covering.front();
    const double middle = (lo + hi) * 0.5;
    for (std::size_t i = 1; i < covering.size(); ++i) {
        const Turn& c = covering[i];
        if (c.voice == current.voice)
            continue;
        // Nesting allows one shared edge: [3, 5] lies inside [3, 8]. Two turns with exactly the
        // same bounds are not nested and are settled by the lower voice number below.
        const bool currentInside = (current.start == c.start && c.end > current.end)
                                || (c.start < current.start && c.end >= current.end);
        const bool candidateInside = (c.start == current.start && c.end < current.end)
                                  || (c.start > current.start && c.end <= current.end);
        if (currentInside)
            continue;
        if (candidateInside) {
            current = c;
        } else if (c.start == current.start && c.end == current.end) {
            if (c.voice < current.voice)
                current = c;
        } else {
            // For turns [0, 6] and [4, 10] the middle of the overlap is 5: the piece [4, 5] goes
            // to the earlier turn and [5, 6] to the later one. flattenTurns cuts at that same
            // point, so a piece does not straddle it.
            const Turn& first = c.start < current.start ? c : current;
            const Turn& second = c.start < current.start ? current : c;
            const double overlapMiddle = (first.end + second.start) * 0.5;
            current = middle < overlapMiddle ? first : second;
        }
    }
    return current.voice;
}

} // namespace

// Drops turns of no or negative length, then joins turns of the same voice that overlap or touch:
// voice 1 at [0, 2] and [2, 3] becomes [0, 3]. Turns of different voices are left overlapping. The
// output stays sorted by start, as joining moves only an end.
QList<Turn> mergeTurns(const QList<Turn>& turns)
{
    QList<Turn> valid;
    for (const Turn& t : turns)
        if (t.start < t.end)
            valid.append(t);
    std::stable_sort(valid.begin(), valid.end(), byStartThenEnd);
    QList<Turn> out;
    // Holds positions in out, not references, since append can move the elements.
    std::map<int, qsizetype> last;
    for (const Turn& t : valid) {
        const auto found = last.find(t.voice);
        if (found != last.end() && t.start <= out[found->second].end) {
            out[found->second].end = std::max(out[found->second].end, t.end);
        } else {
            out.append(Turn{t.start, t.end, t.voice, {}});
            last[t.voice] = out.size() - 1;
        }
    }
    return out;
}

// Gives turns sorted by start that do not overlap. Voice 1 at [0, 10] with voice 2 at [3, 5]
// becomes 1 on [0, 3], 2 on [3, 5] and 1 on [5, 10]. Silence stays a gap.
QList<Turn> flattenTurns(const QList<Turn>& turns)
{
    const QList<Turn> merged = mergeTurns(turns);
    std::vector<double> bounds;
    for (qsizetype i = 0; i < merged.size(); ++i) {
        const Turn& a = merged[i];
        bounds.push_back(a.start);
        bounds.push_back(a.end);
        for (qsizetype j = i + 1; j < merged.size() && merged[j].start < a.end; ++j) {
            const Turn& b = merged[j];
            const bool nested = (a.start <= b.start && b.end <= a.end) || (b.start <= a.start && a.end <= b.end);
            if (!nested)
                bounds.push_back((b.start + std::min(b.end, a.end)) * 0.5);
        }
    }
    std::sort(bounds.begin(), bounds.end());
    // Pieces of no length cover no time.
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());

    QList<Turn> out;
    std::vector<Turn> active;
    qsizetype next = 0;
    for (std::size_t p = 0; p + 1 < bounds.size(); ++p) {
        const double lo = bounds[p];
        const double hi = bounds[p + 1];
        while (next < merged.size() && merged[next].start < hi)
            active.push_back(merged[next++]);
        std::erase_if(active, [lo](const Turn& t) { return t.end <= lo; });
        std::vector<Turn> covering;
        for (const Turn& t : active)
            if (t.start <= lo && t.end >= hi)
                covering.push_back(t);
        if (covering.empty())
            continue;
        const int voice = pieceVoice(std::move(covering), lo, hi);
        // The exact comparison of times works because both values come from bounds; it keeps two
        // pieces on either side of a gap from being joined.
        if (!out.isEmpty() && out.last().voice == voice && out.last().end == lo)
            out.last().end = hi;
        else
            out.append(Turn{lo, hi, voice, {}});
    }
    return out;
}

// flat must be sorted by start and free of overlaps, and longest must be at least the length of
// its longest turn. A segment that does not end after it starts counts as a point at its start. No
// voice is given when nothing overlaps or when nobody has a clear share.
std::optional<int> segmentVoice(const Segment& segment, const QList<Turn>& flat, const PersonOf& person,
                                double longest)
{
    if (flat.isEmpty())
        return std::nullopt;
    const bool point = !(segment.start < segment.end);
    const double reach = point ? segment.start : segment.end;
    // A turn that starts earlier than this has ended before the segment begins, so the search can
    // skip it; too small a value for longest would lose turns.
    const auto from = std::lower_bound(flat.begin(), flat.end(), segment.start - longest,
                                       [](const Turn& t, double s) { return t.start < s; });
    std::map<int, double> byVoice;
    for (auto it = from; it != flat.end() && it->start <= reach; ++it) {
        if (!point) {
            const double overlap = std::min(it->end, segment.end) - std::max(it->start, segment.start);
            if (overlap > 0)
                byVoice[it->voice] += overlap;
        } else if (it->start <= segment.start && segment.start < it->end) {
            byVoice[it->voice] += 1;
        }
    }
    // Voices are summed per person first, since one person may be split into several voices. With
    // weights 4 and 3 for two voices of one person and 3 for someone else, that person has 7 of
    // 10.
    std::map<MeetingSpeakers::Person, double> byPerson;
    double total = 0;
    for (const auto& [voice, weight] : byVoice) {
        byPerson[person(voice)] += weight;
        total += weight;
    }
    if (!(total > 0))
        return std::nullopt;
    const auto best = std::max_element(byPerson.begin(), byPerson.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    // Strictly more than 60 percent: 7 of 10 passes, an even split gives no voice. A tie in
    // max_element therefore cannot matter.
    if (!(best->second > 0.6 * total))
        return std::nullopt;
    std::optional<int> chosen;
    double chosenWeight = 0;
    for (const auto& [voice, weight] : byVoice) // ascending ids: ties keep the smaller
        if (person(voice) == best->first && (!chosen || weight > chosenWeight)) {
            chosen = voice;
            chosenWeight = weight;
        }
    return chosen;
}

std::vector<std::optional<int>> assignByTurns(const QList<Segment>& segments, const QList<Turn>& turns,
                                              const PersonOf& person)
{
    const QList<Turn> flat = flattenTurns(turns);
    double longest = 0;
    for (const Turn& t : flat)
        longest = std::max(longest, length(t));
    std::vector<std::optional<int>> voices;
    voices.reserve(segments.size());
    for (const Segment& segment : segments)
        voices.push_back(segmentVoice(segment, flat, person, longest));
    return voices;
}

} // namespace SpeakerTurns

namespace {

// A turn speaks in a segment: a positive overlap, or for a point segment its start
// within the turn (end excluded).
bool speaksIn(const MeetingSpeakers::Turn& turn, const Segment& segment)
{
    if (segment.start < segment.end)
        return std::min(turn.end, segment.end) - std::max(turn.start, segment.start) > 0;
    return turn.start <= segment.start && segment.start < turn.end;
}

} // namespace

std::set<int> MeetingSpeakers::voiceIDs(CallSide side) const
{
    std::set<int> ids;
    for (const Voice& v : voices)
        if (v.side == side)
            ids.insert(v.id);
    return ids;
}

std::vector<std::optional<int>> MeetingSpeakers::plainAssignment(const QList<Segment>& segments) const
{
    return SpeakerTurns::assignByTurns(segments, turns, [this](int v) { return person(v); });
}

std::vector<std::optional<int>> MeetingSpeakers::sideAssignment(CallSide side, const QList<Segment>& segments) const
{
    const std::set<int> ids = voiceIDs(side);
    // With a single voice on the side each segment gets it, even one that no turn covers;
    // assignSegments uses the entry only where the segment's side fits. With no voice on the side,
    // sideTurns stays empty and so do the entries.
    if (ids.size() == 1)
        return std::vector<std::optional<int>>(segments.size(), *ids.begin());
    QList<Turn> sideTurns;
    for (const Turn& t : turns)
        if (ids.contains(t.voice))
            sideTurns.append(t);
    return SpeakerTurns::assignByTurns(segments, sideTurns, [this](int v) { return person(v); });
}

// Chooses per segment between three full assignments: from the turns of both sides, of the user
// and of the far side. sides may be shorter than segments; the rest count as having no side and
// take the plain result.
std::vector<std::optional<int>> MeetingSpeakers::assignSegments(const QList<Segment>& segments,
                                                                std::span<const std::optional<CallSide>> sides) const
{
    std::vector<std::optional<int>> base = plainAssignment(segments);
    const bool anySide = std::any_of(voices.begin(), voices.end(), [](const Voice& v) { return v.side.has_value(); });
    if (!anySide)
        return base;

    const auto mine = sideAssignment(CallSide::me, segments);
    const auto theirs = sideAssignment(CallSide::them, segments);
    const auto n = std::size_t(segments.size());
    auto sideOf = [&](std::size_t i) -> std::optional<CallSide> { return i < sides.size() ? sides[i] : std::nullopt; };

    // Each side's turns by start, to find the turns that can reach a segment by binary search.
    struct SideTurns {
        std::vector<Turn> turns;
        double longest = 0;
    };
    std::map<CallSide, SideTurns> bySide;
    for (const Turn& t : turns) {
        const Voice* v = voice(t.voice);
        if (!v || !v->side)
            continue;
        SideTurns& list = bySide[*v->side];
        list.turns.push_back(t);
        list.longest = std::max(list.longest, t.end - t.start);
    }
    for (auto& [side, list] : bySide)
        std::stable_sort(list.turns.begin(), list.turns.end(),
                         [](const Turn& a, const Turn& b) { return a.start < b.start; });
    auto speaksOnSide = [&](CallSide side, const Segment& segment) {
        const auto found = bySide.find(side);
        if (found == bySide.end())
            return false;
        const std::vector<Turn>& list = found->second.turns;
        const double reach = std::max(segment.start, segment.end);
        auto it = std::lower_bound(list.begin(), list.end(), segment.start - found->second.longest,
                                   [](const Turn& t, double s) { return t.start < s; });
        for (; it != list.end() && it->start <= reach; ++it)
            if (speaksIn(*it, segment))
                return true;
        return false;
    };

    std::vector<std::optional<int>> assigned(n);
    // Tells silence from doubt: a marked segment without a voice has speech on its side but nobody
    // with a clear share. Such a segment is neither filled nor looked across.
    std::vector<bool> marked(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        const auto side = sideOf(i);
        if (!side) {
            assigned[i] = base[i];
            continue;
        }
        assigned[i] = *side == CallSide::me ? mine[i] : theirs[i];
        marked[i] = speaksOnSide(*side, segments[qsizetype(i)]);
    }

    // A segment no turn of its side speaks in, between two of the same person on that
    // side, belongs to that person.
    std::vector<std::optional<int>> answer = assigned;
    const std::size_t bounded = std::min(n, sides.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto side = sideOf(i);
        if (assigned[i] || !side || marked[i])
            continue;
        std::optional<int> before;
        // Walks back over silent segments of the same side; a change of side, or speech of unclear
        // owner, ends the search. It reads assigned and not answer, so a filled segment does not
        // become evidence for another.
        for (std::ptrdiff_t j = std::ptrdiff_t(i) - 1; j >= 0 && sideOf(std::size_t(j)) == side; --j) {
            if (assigned[std::size_t(j)]) {
                before = assigned[std::size_t(j)];
                break;
            }
            if (marked[std::size_t(j)])
                break;
        }
        if (!before || i + 1 >= bounded)
            continue;
        std::optional<int> after;
        for (std::size_t j = i + 1; j < bounded && sideOf(j) == side; ++j) {
            if (assigned[j]) {
                after = assigned[j];
                break;
            }
            if (marked[j])
                break;
        }
        // before and after may be different voices of one person; the earlier voice is then used.
        if (after && person(*before) == person(*after))
            answer[i] = before;
    }
    return answer;
}

// Compares persons, not voice numbers, and an empty entry does not end a run: 1, 1, none, 1, 2
// gives 1, none, none, none, 2 when 1 and 2 are different people.
std::vector<std::optional<int>> MeetingSpeakers::speakerHeads(std::span<const std::optional<int>> voiceList) const
{
    std::vector<std::optional<int>> heads;
    std::optional<Person> kept;
    for (const auto& v : voiceList) {
        if (!v) {
            heads.push_back(std::nullopt);
            continue;
        }
        const Person p = person(*v);
        heads.push_back(kept == p ? std::nullopt : v);
        kept = p;
    }
    return heads;
}

std::vector<std::optional<QString>> MeetingSpeakers::speakerNames(std::span<const std::optional<int>> voiceList,
                                                                  const std::function<QString(int)>& label) const
{
    std::vector<std::optional<QString>> names;
    for (const auto& v : voiceList) {
        if (!v)
            names.push_back(std::nullopt);
        else if (auto name = voiceName(*v))
            names.push_back(std::move(name));
        else
            names.push_back(label(*v));
    }
    return names;
}

} // namespace vesmar
