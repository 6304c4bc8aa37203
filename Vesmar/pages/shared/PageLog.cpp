#include "pages/shared/PageLog.h"

Q_LOGGING_CATEGORY(windowLog, "com.example.vesmar.window")
Q_LOGGING_CATEGORY(settingsLog, "com.example.vesmar.settings")
