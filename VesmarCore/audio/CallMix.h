#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <vector>

namespace vesmar {

// Lines the call's chunks up with the microphone's live: the call side appends, and for
// every microphone chunk the microphone side takes exactly as many call samples, padded
// with zeros where the call has not delivered enough. Shared by the two delivery paths.
class CallMix {
public:
    static constexpr std::int64_t maxBacklog = 8000;     // call samples kept after a take
    static constexpr std::int64_t maxQueue = 4800000;    // kept while nothing takes them
    static constexpr std::int64_t queueTrimAt = 5280000; // maxQueue plus a tenth

    // One call chunk, on the call's input queue.
    void append(std::span<const float> chunk);
    // Exactly count samples (none below 1). forGap: the count pads a gap of the
    // microphone, so the zeros go first and the waiting call samples at its end.
    std::vector<float> push(std::int64_t count, bool forGap);

    bool started() const;
    std::int64_t queued() const;

private:
    struct State {
        std::deque<float> queue;
        bool started = false;
    };
    static void dropOldest(std::deque<float>& queue, std::int64_t keep);

    mutable std::mutex mutex_;
    State state_;
};

} // namespace vesmar
