#include "Log.h"

#include <QtGlobal>

namespace vesmar {

Q_LOGGING_CATEGORY(coreLog, "com.example.vesmar.recording")
Q_LOGGING_CATEGORY(sleepLog, "com.example.vesmar.sleep")
Q_LOGGING_CATEGORY(notificationsLog, "com.example.vesmar.notifications")

bool logPrivateShown()
{
    // Read each time so a test can switch it; logging is not on a hot path.
    return qEnvironmentVariable("VESMAR_LOG_PRIVATE") == QLatin1String("1");
}

QString logPrivate(const QString& value)
{
    return logPrivateShown() ? value : QStringLiteral("<private>");
}

} // namespace vesmar
