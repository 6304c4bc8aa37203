#include "pipewire/SampleRing.h"

#include <algorithm>
#include <bit>

namespace vesmar {

SampleRing::SampleRing(std::size_t bytes) : bytes_(std::bit_ceil(std::max<std::size_t>(bytes, 1)))
{
    spa_ringbuffer_init(&ring_);
}

std::uint32_t SampleRing::filled() const
{
    // The indices only grow (modulo 2^32); their difference is what is held.
    const std::uint32_t written = __atomic_load_n(&ring_.writeindex, __ATOMIC_ACQUIRE);
    const std::uint32_t read = __atomic_load_n(&ring_.readindex, __ATOMIC_ACQUIRE);
    return std::min(written - read, std::uint32_t(bytes_.size()));
}

std::uint32_t SampleRing::room() const
{
    return std::uint32_t(bytes_.size()) - filled();
}

std::uint32_t SampleRing::write(const void* data, std::uint32_t bytes, std::uint32_t unit)
{
    std::uint32_t index = 0;
    const std::int32_t held = spa_ringbuffer_get_write_index(&ring_, &index);
    const auto capacity = std::uint32_t(bytes_.size());
    const std::uint32_t room = held < 0 ? 0 : capacity - std::min(std::uint32_t(held), capacity);
    const std::uint32_t count = unit == 0 ? 0 : std::min(bytes, room) / unit * unit;
    if (count == 0)
        return 0;
    spa_ringbuffer_write_data(&ring_, bytes_.data(), capacity, index & (capacity - 1), data, count);
    spa_ringbuffer_write_update(&ring_, std::int32_t(index + count));
    return count;
}

std::uint32_t SampleRing::read(void* out, std::uint32_t bytes, std::uint32_t unit)
{
    std::uint32_t index = 0;
    const std::int32_t held = spa_ringbuffer_get_read_index(&ring_, &index);
    const std::uint32_t count = held <= 0 || unit == 0 ? 0 : std::min(std::uint32_t(held), bytes) / unit * unit;
    if (count == 0)
        return 0;
    const auto capacity = std::uint32_t(bytes_.size());
    spa_ringbuffer_read_data(&ring_, bytes_.data(), capacity, index & (capacity - 1), out, count);
    spa_ringbuffer_read_update(&ring_, std::int32_t(index + count));
    return count;
}

void SampleRing::clear()
{
    spa_ringbuffer_init(&ring_);
}

} // namespace vesmar
