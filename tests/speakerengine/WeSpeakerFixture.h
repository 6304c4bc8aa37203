#pragma once

#include "support/TorchCheckpointWriter.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vesmar::speakers::test {

using FixtureTensor = vesmar::test::FixtureTensor;

// A WeSpeaker ResNet with random weights, written as the published checkpoint is: a
// training checkpoint in PyTorch's zip layout whose pickle holds the weights under
// "state_dict" beside training state and metadata objects of other classes.
struct TinyWeSpeaker {
    int channels = 8; // stages of 8, 16, 32 and 64: every kernel tile width and the plain loops
    std::vector<int> blocks = {2, 1, 2, 1};
    int embedding = 8;
    std::uint32_t seed = 5;

    // Faults to write on purpose.
    std::vector<std::string> skipTensors;
    std::string wrongShape;           // this tensor gets one extra row
    bool foreignInStateDict = false;  // one weight is made by os.system
    bool plainStateDict = false;      // the state dict alone, without the training checkpoint

    std::map<std::string, FixtureTensor> tensors() const;
    std::string checkpoint() const;
    void write(const std::string& path) const;
};

} // namespace vesmar::speakers::test
