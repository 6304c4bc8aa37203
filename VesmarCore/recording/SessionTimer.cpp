#include "SessionTimer.h"

#include <QTimer>

#include <algorithm>

namespace vesmar {

namespace {

void waitUntil(const Clock* clock, std::chrono::milliseconds step, std::chrono::nanoseconds deadline,
               QObject* context, std::function<void()> f)
{
    const auto remaining = deadline - clock->sinceBoot();
    if (remaining <= std::chrono::nanoseconds::zero()) {
        f();
        return;
    }
    const auto wait = std::min(std::chrono::ceil<std::chrono::milliseconds>(remaining), step);
    QTimer::singleShot(wait, Qt::PreciseTimer, context, [clock, step, deadline, context, f = std::move(f)]() mutable {
        waitUntil(clock, step, deadline, context, std::move(f));
    });
}

} // namespace

QtSessionTimer::QtSessionTimer(const Clock& clock, std::chrono::milliseconds step)
    : clock_(clock)
    , step_(std::max(step, std::chrono::milliseconds(1)))
{
}

void QtSessionTimer::after(std::chrono::nanoseconds delay, QObject* context, std::function<void()> f)
{
    const auto deadline = clock_.sinceBoot() + std::max(delay, std::chrono::nanoseconds::zero());
    const auto first = std::min(std::chrono::ceil<std::chrono::milliseconds>(deadline - clock_.sinceBoot()), step_);
    // The first wait always goes through the event loop, as a plain timer would.
    QTimer::singleShot(std::max(first, std::chrono::milliseconds::zero()), Qt::PreciseTimer, context,
                       [clock = &clock_, step = step_, deadline, context, f = std::move(f)]() mutable {
                           waitUntil(clock, step, deadline, context, std::move(f));
                       });
}

} // namespace vesmar
