#include "Screenshots/StillAnimations.h"

#include <QGuiApplication>
#include <QStyleHints>

namespace vesmar::Screenshots {

using namespace std::chrono_literals;

namespace {

// Qt adds each step of this time to an animation's time kept in an int: a step past the
// int range of milliseconds wrapped to a time part-way through a loop. The first step after
// the animations' timer starts again is the whole time so far, so the time goes back to 0
// before it reaches that range (a step back moves nothing; the next tick moves on).
constexpr qint64 kTick = std::chrono::milliseconds(1h).count();
constexpr qint64 kTimeLimit = 500 * kTick;
static_assert(kTimeLimit < (qint64{1} << 31));

} // namespace

StillAnimations::StillAnimations(QObject* parent)
    : QAnimationDriver(parent)
{
    ticks_.setInterval(16ms);
    connect(&ticks_, &QTimer::timeout, this, &StillAnimations::advance);
}

StillAnimations::~StillAnimations()
{
    if (cursorFlashTime_)
        QGuiApplication::styleHints()->setCursorFlashTime(*cursorFlashTime_);
}

void StillAnimations::install()
{
    QAnimationDriver::install();
    // A flash time of 0 draws the cursor without blinking.
    if (!cursorFlashTime_)
        cursorFlashTime_ = QGuiApplication::styleHints()->cursorFlashTime();
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    // Running before the first animation: the animation system takes the wall clock's
    // reading as the start of this time only when it starts the driver itself.
    start();
}

void StillAnimations::advance()
{
    // A multiple of every loop's length the views use.
    elapsed_ = elapsed_ + kTick < kTimeLimit ? elapsed_ + kTick : 0;
    advanceAnimation();
}

void StillAnimations::start()
{
    QAnimationDriver::start();
    ticks_.start();
}

} // namespace vesmar::Screenshots
