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
    return logPrivateShown() ? logEscaped(value) : QStringLiteral("<private>");
}

QString logEscaped(const QString& value)
{
    QString escaped;
    escaped.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'\\': escaped += QStringLiteral("\\\\"); break;
        case u'\n': escaped += QStringLiteral("\\n"); break;
        case u'\r': escaped += QStringLiteral("\\r"); break;
        case u'\t': escaped += QStringLiteral("\\t"); break;
        default:
            // C0 and C1 controls, DEL, and the line and paragraph separators some viewers break at.
            if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f) || c.unicode() == 0x2028
                || c.unicode() == 0x2029)
                escaped += QStringLiteral("\\x%1").arg(uint(c.unicode()), 2, 16, QLatin1Char('0'));
            else
                escaped += c;
        }
    }
    return escaped;
}

} // namespace vesmar
