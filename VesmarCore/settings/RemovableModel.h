#pragma once

#include "finalpass/FinalModel.h"

#include <variant>

namespace vesmar {

// A downloaded model the models pane can move to the Trash: a final-pass Whisper model, the
// built-in extracts model, the live speech model or the speaker model.
struct RemovableModel {
    struct Final {
        FinalModel model = FinalModel::largeV3;
        friend bool operator==(const Final&, const Final&) = default;
    };
    struct Extracts {
        friend bool operator==(const Extracts&, const Extracts&) = default;
    };
    struct Parakeet {
        friend bool operator==(const Parakeet&, const Parakeet&) = default;
    };
    struct Speaker {
        friend bool operator==(const Speaker&, const Speaker&) = default;
    };
    std::variant<Final, Extracts, Parakeet, Speaker> value;
    friend bool operator==(const RemovableModel&, const RemovableModel&) = default;
};

} // namespace vesmar
