#pragma once

#include "MeetingLibrary.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QTimeZone>

namespace vesmar {

// One dated group of the meetings sidebar: today, yesterday, or an earlier calendar month.
struct MeetingSection {
    struct Kind {
        enum class Case { today, yesterday, month };
        Case kind = Case::today;
        int year = 0;  // month only
        int month = 0; // month only, 1 to 12

        static Kind today() { return {Case::today, 0, 0}; }
        static Kind yesterday() { return {Case::yesterday, 0, 0}; }
        static Kind monthOf(int year, int month) { return {Case::month, year, month}; }

        friend bool operator==(const Kind&, const Kind&) = default;
    };

    Kind kind;
    QList<MeetingSummary> meetings; // newest first

    const Kind& id() const { return kind; }
    friend bool operator==(const MeetingSection&, const MeetingSection&) = default;

    // The sections of the meetings in newest-first order, with day boundaries of the
    // Gregorian calendar in the given time zone. Each section appears only with meetings;
    // a month can appear twice when meetings after today sort ahead of it.
    static QList<MeetingSection> group(QList<MeetingSummary> meetings, const QDateTime& now, const QTimeZone& zone);
};

inline size_t qHash(const MeetingSection::Kind& kind, size_t seed = 0)
{
    return qHashMulti(seed, static_cast<int>(kind.kind), kind.year, kind.month);
}

} // namespace vesmar
