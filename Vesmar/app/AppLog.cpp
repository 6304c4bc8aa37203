/*
 * Defines the logging categories that other files declare through the header.
 */
#include "app/AppLog.h"

Q_LOGGING_CATEGORY(appLog, "com.example.vesmar.app")
Q_LOGGING_CATEGORY(followExtractsLog, "com.example.vesmar.extracts")
