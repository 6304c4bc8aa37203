#include "SessionTimer.h"

#include <QTimer>

namespace vesmar {

void QtSessionTimer::after(std::chrono::nanoseconds delay, QObject* context, std::function<void()> f)
{
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(delay);
    QTimer::singleShot(ms, Qt::PreciseTimer, context, std::move(f));
}

} // namespace vesmar
