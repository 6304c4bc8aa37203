#include "ErrorLog.h"

#include <cstring>

namespace vesmar {

QString describe(const PosixError& e)
{
    return QString::fromLocal8Bit(std::strerror(e.code));
}

} // namespace vesmar
