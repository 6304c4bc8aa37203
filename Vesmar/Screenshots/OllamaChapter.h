#pragma once

#include "Screenshots/ScreenshotRecords.h"

#include <vector>

namespace vesmar::Screenshots {

// The sixteen steps "338-ollama-offer-question" to "353-ollama-offer-cleanup-en": the offer
// to let this computer's Ollama write the extracts in each of its states, its acceptance
// through the offer's own presenter with the models pane after it, and the offer to clean
// up the built-in extracts model. Starts with the demo servers saved (a plain "ollama" at
// Ollama's port among them) and leaves that server marked as Ollama with the pinned model
// as the extracts default, the other two labelled in Polish, and the offer box at the
// clean-up.
std::vector<Step> ollamaChapter();

} // namespace vesmar::Screenshots
