#pragma once

#include <QLoggingCategory>
#include <QString>

namespace vesmar {

// Every log category is "<subsystem>.<area>".
inline constexpr char kLogSubsystem[] = "com.example.vesmar";

// The core logs under "recording", except the sleep holder and the meeting notifier.
Q_DECLARE_LOGGING_CATEGORY(coreLog)
Q_DECLARE_LOGGING_CATEGORY(sleepLog)
Q_DECLARE_LOGGING_CATEGORY(notificationsLog)

// Titles, paths, error descriptions and transcripts are private: they reach the
// log only when VESMAR_LOG_PRIVATE=1 is set, escaped as logEscaped escapes.
QString logPrivate(const QString& value);
// A name or text as the log shows it: line breaks and other control characters written as
// "\n", "\r", "\t" or "\xNN", and a backslash doubled, so that no value writes a line of its own.
QString logEscaped(const QString& value);
bool logPrivateShown();

} // namespace vesmar
