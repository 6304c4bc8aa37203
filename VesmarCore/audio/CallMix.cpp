#include "audio/CallMix.h"

#include <algorithm>

namespace vesmar {

void CallMix::dropOldest(std::deque<float>& queue, std::int64_t keep)
{
    if (std::int64_t(queue.size()) > keep)
        queue.erase(queue.begin(), queue.end() - keep);
}

void CallMix::append(std::span<const float> chunk)
{
    if (chunk.empty())
        return;
    std::lock_guard lock(mutex_);
    state_.queue.insert(state_.queue.end(), chunk.begin(), chunk.end());
    if (std::int64_t(state_.queue.size()) > queueTrimAt)
        dropOldest(state_.queue, maxQueue);
}

std::vector<float> CallMix::push(std::int64_t count, bool forGap)
{
    if (count < 1)
        return {};
    std::vector<float> result(std::size_t(count), 0.0f);
    std::lock_guard lock(mutex_);
    auto& queue = state_.queue;
    if (!state_.started) {
        state_.started = true;
        dropOldest(queue, maxBacklog);
    }
    const std::int64_t k = std::min<std::int64_t>(count, std::int64_t(queue.size()));
    const auto taken = queue.begin() + k;
    std::copy(queue.begin(), taken, forGap ? result.end() - k : result.begin());
    queue.erase(queue.begin(), taken);
    dropOldest(queue, maxBacklog);
    return result;
}

bool CallMix::started() const
{
    std::lock_guard lock(mutex_);
    return state_.started;
}

std::int64_t CallMix::queued() const
{
    std::lock_guard lock(mutex_);
    return std::int64_t(state_.queue.size());
}

} // namespace vesmar
