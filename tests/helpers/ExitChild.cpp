// A call posted to the main thread that owns an object with a future watcher, left unrun when
// the application object goes, as a run released by such a call is when its loop has already
// ended. Exits 0; without the guard the process hangs in the application object's destructor.
//
//   vesmar_exit_child
#include "base/Tasks.h"

#include <QCoreApplication>
#include <QPromise>

using namespace vesmar;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    PostedCallsGoFirst postedCallsGoFirst;
    QPromise<void> never;
    auto owner = std::make_shared<QObject>();
    whenDone(never.future(), owner.get(), [](const QFuture<void>&) {});
    onMainThread([keep = std::move(owner)] {});
    never.start();
    return 0;
}
