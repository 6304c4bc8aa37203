#pragma once

#include <cstdint>
#include <memory>
#include <utility>

namespace vesmar::engines {

// Hands what the C library keeps of freed memory back to the system. A model's weights and
// buffers are freed in blocks small enough to stay in the allocator's arenas, so without this
// an idle process would go on holding the gigabytes of the last pass.
void returnFreedMemory();

// The process's resident memory in bytes; 0 where it does not read.
std::int64_t residentMemoryBytes();

// A loaded model, shared by the engine's contexts and streams: once the last holder lets it
// go, everything it and they held is returned to the system.
template <typename Model, typename... Arguments>
std::shared_ptr<Model> makeSharedModel(Arguments&&... arguments)
{
    return std::shared_ptr<Model>(new Model(std::forward<Arguments>(arguments)...), [](const Model* model) {
        delete model;
        returnFreedMemory();
    });
}

} // namespace vesmar::engines
