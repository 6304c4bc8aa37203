#pragma once

namespace vesmar {

// The recordings space: what each meeting's audio is, and the older-than choices.
struct RecordingSpace {
    enum class Audio { wav, m4a, removed, missing };
    enum class Age { week, threeWeeks, threeMonths };
};

} // namespace vesmar
