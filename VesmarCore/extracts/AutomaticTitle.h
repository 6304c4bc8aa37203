#pragma once

#include "meetings/MeetingFiles.h"

#include <QString>

namespace vesmar::AutomaticTitle {

// Whether an extracts pass asks the model for the meeting's title: the stored title is
// automatic, or there is none, no extract yet and a stem without a title part.
bool asks(const MeetingFiles& files, bool hasExtracts);

enum class Outcome {
    stored,   // written with the source "auto"
    declined, // cleaned to nothing, or the user's title or source is there by now
    failed,   // the meeting JSON did not read or write
};
// Stores a model's title as the meeting's automatic title, never over the user's; logged,
// never failing the pass.
Outcome store(const QString& title, const MeetingFiles& files);

} // namespace vesmar::AutomaticTitle
