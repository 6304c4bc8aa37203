#pragma once

#include "meetings/MeetingSection.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

namespace vesmar {

// Numbers, sizes and dates as the user reads them, always in the interface locale ("en" or
// "pl", never the user's region), through ICU's number and date formats. Numbers that are
// not finite never show as "NaN" or "inf".

// Decimal gigabytes with exactly one fraction digit, rounded half to even: "1.2 GB", "1,2 GB".
QString gigabytesText(qint64 bytes);
// A size in decimal units ("1 byte", "980 kB", "1.5 MB", "1.23 GB"), zero as a word, with
// no-break spaces only, so a size never breaks across lines.
QString byteCountText(qint64 bytes);
// A model's size, one way wherever a model is offered, listed or removed, so sizes side by
// side carry at most one fraction digit: below a gigabyte as byteCountText ("483 MB",
// "21.8 MB"), from one on as gigabytesText ("1.6 GB").
QString modelSizeText(qint64 bytes);
// A folder's path as a sentence shows it, the home folder already written "~": a line breaks
// inside it only between its folders, right after a slash; the spaces inside a folder's name
// do not break and a word joiner holds every other place together (a hyphen). Only for
// texts shown, never for a path to copy.
QString pathText(const QString& path);
// Whole percent 0 to 100, never rounded up (0.999 is 99); negative or not a number is 0.
// Digits only: the key's text carries the sign.
QString percentText(double fraction);
// One fraction digit below 10 s, none from 10 s on, half to even; no unit.
QString secondsText(double seconds);
// A recording's length: "length.underMinute", "length.minutes" (m) or "length.hours" (h, mm).
QString lengthText(double seconds);
// A recording's length on a clock, to the nearest whole second (half away from zero), one
// rounding wherever a length shows in seconds: 14.6 s and 15.0 s both read 15 s, whichever
// way the length was measured. A time on the recording (a line's stamp, the player's place)
// stays cut to the second it lies in. What is no time is left as it is.
double clockLength(double seconds);
// A playback rate with its significant digits and the multiplication sign: "1.5×", "1,5×".
QString speedText(float rate);

// A meeting's language by its code, as every page names it: its name in the interface
// language with its first letter upper-cased, as the language menu gives it ("German",
// "Niemiecki", "Japoński"); a code that names no language as it is.
QString languageNameText(const QString& code);

// ICU's date and time styles; none leaves that half out.
enum class DateStyle { none, shortStyle, medium, longStyle, full };

// The date in the zone's local time (the Gregorian calendar of that zone).
QString styledDateText(const QDateTime& date, const QTimeZone& zone, DateStyle dateStyle, DateStyle timeStyle);
// Hours and minutes: "3:05 PM", "15:05".
QString timeText(const QDateTime& date, const QTimeZone& zone = QTimeZone::systemTimeZone());
// "March 5, 2025", "5 marca 2025".
QString longDateText(const QDateTime& date, const QTimeZone& zone = QTimeZone::systemTimeZone());
// Day and abbreviated month, no year: "Mar 5", "5 mar".
QString dayMonthText(const QDateTime& date, const QTimeZone& zone = QTimeZone::systemTimeZone());
// The header of a group of the meeting list: today, yesterday, or the month (with its year
// outside the current year), first letter upper-case: "March", "Marzec 2025".
QString dayHeaderText(const MeetingSection::Kind& kind, const QDateTime& now,
                      const QTimeZone& zone = QTimeZone::systemTimeZone());

} // namespace vesmar
