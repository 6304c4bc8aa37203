#pragma once

#include "knowledgebase/KnowledgeBaseSync.h"

namespace vesmar {

class AppSettings;

// How the knowledge-base sync reads a meeting for its copy, the same wherever a sync is
// made: the final transcript with the user's corrections and speaker names, labelled with
// the "This is me" name and the interface's texts of unnamed voices and call sides. Sets
// the services' me, unnamedVoice, sideLabel and readers.corrected; the settings outlive
// the sync.
void useMeetingReaders(KnowledgeBaseSync::Services& services, AppSettings& settings);

} // namespace vesmar
