#pragma once

#include "meetings/TranscriptTypes.h"

#include <QString>

#include <QList>

namespace vesmar {

// The marker lines of a live draft: the current one and the one of earlier versions.
inline constexpr char16_t kLiveDraftMarker[] = u"_Live draft._";
inline constexpr char16_t kLegacyLiveDraftMarker[] = u"_Wersja robocza na żywo._";

// Turns the text of a live draft (or of a final transcript file) back into timed
// segments, in the order of its passage lines. A passage ends where the next one starts,
// the last one at `end`, never before its own start. Lines that belong to no passage are
// counted and logged. Never fails.
QList<Segment> liveDraftSegments(const QString& text, double end);

} // namespace vesmar
