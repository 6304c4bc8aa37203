#pragma once

#include <spa/utils/ringbuffer.h>

#include <cstdint>
#include <vector>

namespace vesmar {

// Bytes handed from one thread to another without a lock or an allocation: one thread
// writes, one reads, each in whole units (frames).
class SampleRing {
public:
    // Holds at least that many bytes.
    explicit SampleRing(std::size_t bytes);

    // The writer's side: as many whole units as there is room for; how many bytes it wrote.
    std::uint32_t write(const void* data, std::uint32_t bytes, std::uint32_t unit);
    // Bytes free to write.
    std::uint32_t room() const;
    // Bytes written and not yet read, as either side sees them.
    std::uint32_t filled() const;
    // The reader's side: up to that many bytes in whole units; how many it read.
    std::uint32_t read(void* out, std::uint32_t bytes, std::uint32_t unit);
    // Empties the ring; only while neither side uses it.
    void clear();

private:
    spa_ringbuffer ring_{};
    std::vector<std::uint8_t> bytes_; // a power of two long
};

} // namespace vesmar
