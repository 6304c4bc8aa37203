#pragma once

#include <QLoggingCategory>

// The categories the pages and sheets log under.
Q_DECLARE_LOGGING_CATEGORY(windowLog)
Q_DECLARE_LOGGING_CATEGORY(settingsLog)
