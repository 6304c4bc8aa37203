#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(appLog)
// The extracts that follow a final pass on their own.
Q_DECLARE_LOGGING_CATEGORY(followExtractsLog)
