#include "SleepHold.h"

#include "base/Log.h"

#include "base/Tasks.h"

namespace vesmar::SleepHold {

void hold(std::chrono::nanoseconds holdTime, std::function<QFuture<void>()> stop, std::function<void()> allowSleep,
          SessionTimer& timer, QObject* context)
{
    struct Box {
        bool released = false;
        bool stopped = false;
        std::function<void()> allowSleep;
    };
    auto box = std::make_shared<Box>();
    box->allowSleep = std::move(allowSleep);
    timer.after(holdTime, context, [box] {
        if (box->stopped || box->released)
            return;
        box->released = true;
        qCWarning(sleepLog, "The recording did not stop within the hold; the Mac sleeps, the stop finishes after wake");
        box->allowSleep();
    });
    auto finished = [box] {
        box->stopped = true;
        if (box->released) {
            qCInfo(sleepLog, "The recording stopped after the Mac was allowed to sleep");
            return;
        }
        box->released = true;
        qCInfo(sleepLog, "The recording stopped; the Mac may sleep");
        box->allowSleep();
    };
    whenDone(stop(), context, [finished](QFuture<void>) { finished(); });
}

} // namespace vesmar::SleepHold
