#pragma once

#include "ErrorLog.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>

namespace vesmar::text {

// User-perceived characters (extended grapheme clusters).
qsizetype graphemeCount(const QString& text);
// The first maxGraphemes grapheme clusters of text; never cuts inside one.
QString graphemePrefix(const QString& text, qsizetype maxGraphemes);
// The text split into its grapheme clusters, in order.
QStringList graphemes(const QString& text);
// Hands each grapheme cluster to visit, in order, until visit returns false; copies nothing.
void walkGraphemes(const QString& text, const std::function<bool(QStringView cluster)>& visit);

QString nfc(const QString& text);
// Full Unicode lower-casing (ß stays, İ becomes i̇), independent of any locale.
QString fullLowercase(const QString& text);

// Unicode properties of one code point.
bool isWhiteSpace(char32_t c);
bool isAlphabetic(char32_t c);
bool isNumeric(char32_t c);   // general category Nd, Nl or No

// Ordering of texts as people expect in the given locale, with digit runs compared
// as numbers ("Meeting 2" before "Meeting 10"). Negative, zero or positive.
int localizedNumericCompare(const QString& a, const QString& b, const QString& localeName);

// Times on a recording's clock, cut to whole seconds.
// "h:mm:ss", hours unpadded: the stamp transcript and extract files write and the views show
// beside a line. None for a time that is negative, not a number or too large for whole
// seconds (a meeting file may hold any number), so a view shows no mark and no play button.
std::optional<QString> timestampText(double seconds);
// The whole seconds of a time, under the same rule.
std::optional<std::int64_t> wholeSeconds(double seconds);
// The recorded time as the recorder's clock shows it: "m:ss" below an hour, "h:mm:ss" from
// one; anything but a time of a recording shows as 0:00.
QString elapsedText(double seconds);

// Lower-case hexadecimal SHA-256.
QString sha256Hex(const QByteArray& bytes);
// The same over a file, read in 16 MiB chunks.
std::expected<QString, PosixError> sha256HexOfFile(const QString& path);

} // namespace vesmar::text
