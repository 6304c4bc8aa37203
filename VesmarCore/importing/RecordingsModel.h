#pragma once

namespace vesmar {

// The recordings model: compression, removal and deletion of meetings' recordings.
struct RecordingsModel {
    // Work that a deletion must stop first.
    enum class Work { finalPass, speakers, extracts, compression };
};

} // namespace vesmar
