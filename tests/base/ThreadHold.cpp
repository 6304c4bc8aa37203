/*
 * Stops a chosen thread inside a Qt call so that a test can act while it is there. The functions
 * at the end replace Qt's own, pass through maybeHold and then forward to the real ones. They
 * share one process-wide Hold, guarded by its mutex, with the ThreadHold that a test creates, arms
 * on the thread to stop, waits on and releases.
 */
#include "ThreadHold.h"

#include <QFutureInterface>
#include <QMetaObject>

#include <atomic>
#include <condition_variable>
#include <dlfcn.h>
#include <functional>
#include <mutex>

namespace vesmar::test {
namespace {

struct Hold {
    std::mutex mutex;
    std::condition_variable changed;
    bool active = false;
    HoldPoint point = HoldPoint::continuation;
    std::thread::id thread;
    bool held = false;
    bool released = false;
    // Tells which ThreadHold owns the state; calls from an earlier one no longer match and change
    // nothing.
    int generation = 0;
};

Hold& hold()
{
    static Hold h;
    return h;
}

void maybeHold(HoldPoint point)
{
    Hold& h = hold();
    std::unique_lock lock(h.mutex);
    // Held stays set after the release, so a thread stops at most once per ThreadHold, and later
    // calls pass straight through.
    if (!h.active || h.point != point || h.thread != std::this_thread::get_id() || h.held)
        return;
    h.held = true;
    h.changed.notify_all();
    // If release() came first, the predicate is already true and the thread goes on without
    // blocking.
    h.changed.wait(lock, [&] { return h.released; });
}

} // namespace

ThreadHold::ThreadHold(HoldPoint point)
{
    Hold& h = hold();
    std::lock_guard lock(h.mutex);
    generation_ = ++h.generation;
    h.active = true;
    h.point = point;
    // A default id matches no running thread, so nothing is held before arm().
    h.thread = {};
    h.held = false;
    h.released = false;
}

ThreadHold::~ThreadHold()
{
    // Comes before the lock below because release() takes the same non-recursive mutex.
    release();
    Hold& h = hold();
    std::lock_guard lock(h.mutex);
    if (h.generation == generation_)
        h.active = false;
}

void ThreadHold::arm()
{
    Hold& h = hold();
    std::lock_guard lock(h.mutex);
    if (h.generation == generation_)
        h.thread = std::this_thread::get_id();
}

bool ThreadHold::waitUntilHeld(const std::function<bool()>& ended)
{
    Hold& h = hold();
    std::unique_lock lock(h.mutex);
    for (;;) {
        if (h.held)
            return true;
        if (ended && ended())
            return false;
        // Nothing notifies when `ended` changes, so the wait wakes every millisecond to ask again.
        // It is asked with the mutex held and must not call back into a ThreadHold.
        h.changed.wait_for(lock, std::chrono::milliseconds(1));
    }
}

void ThreadHold::release()
{
    Hold& h = hold();
    {
        std::lock_guard lock(h.mutex);
        if (h.generation == generation_)
            h.released = true;
    }
    h.changed.notify_all();
}

} // namespace vesmar::test

namespace {
template <class F>
F next(const char* mangled)
{
    // RTLD_NEXT skips the definition in this program and finds the one in a library loaded after
    // it; a plain call would recurse.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, mangled));
}
} // namespace

// The interposed calls: the inline code of QPromise, QFutureInterface and invokeMethod in
// this program reaches them here first.
void QFutureInterfaceBase::runContinuation() const
{
    vesmar::test::maybeHold(vesmar::test::HoldPoint::continuation);
    using Real = void (*)(const QFutureInterfaceBase*);
    // Looked up once, on the first call; the mangled name and the pointer type must both match
    // Qt's signature.
    static const Real real = next<Real>("_ZNK20QFutureInterfaceBase15runContinuationEv");
    real(this);
}

bool QMetaObject::invokeMethodImpl(QObject* object, QtPrivate::QSlotObjectBase* slot, Qt::ConnectionType type,
                                   void* ret)
{
    // The stop comes before forwarding, so nothing has been posted yet and locks the caller took
    // remain held.
    vesmar::test::maybeHold(vesmar::test::HoldPoint::post);
    using Real = bool (*)(QObject*, QtPrivate::QSlotObjectBase*, Qt::ConnectionType, void*);
    static const Real real =
        next<Real>("_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
    return real(object, slot, type, ret);
}

void QFutureInterfaceBase::waitForFinished()
{
    vesmar::test::maybeHold(vesmar::test::HoldPoint::wait);
    using Real = void (*)(QFutureInterfaceBase*);
    static const Real real = next<Real>("_ZN20QFutureInterfaceBase15waitForFinishedEv");
    real(this);
}
