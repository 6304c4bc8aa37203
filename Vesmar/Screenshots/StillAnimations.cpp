#include "Screenshots/StillAnimations.h"

namespace vesmar::Screenshots {

using namespace std::chrono_literals;

StillAnimations::StillAnimations(QObject* parent)
    : QAnimationDriver(parent)
{
    ticks_.setInterval(16ms);
    connect(&ticks_, &QTimer::timeout, this, &StillAnimations::advance);
}

void StillAnimations::advance()
{
    // A multiple of every loop's length the views use.
    elapsed_ += std::chrono::milliseconds(1h).count();
    advanceAnimation();
}

void StillAnimations::start()
{
    QAnimationDriver::start();
    ticks_.start();
}

} // namespace vesmar::Screenshots
