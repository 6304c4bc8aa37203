#pragma once

#include <QString>

#include <cmath>
#include <cstdint>

namespace vesmar {

// A recording's running time as the clock shows it: "m:ss", from one hour on "h:mm:ss".
// No locale.
struct ElapsedTime {
    static QString text(double seconds)
    {
        // Not finite or beyond a 64-bit count: shown as nothing elapsed rather than garbage.
        const std::int64_t s = std::isfinite(seconds) && std::abs(seconds) < 9.2e18 ? std::int64_t(seconds) : 0;
        if (s < 0)
            return QStringLiteral("0:00");
        const auto two = [](std::int64_t v) { return QStringLiteral("%1").arg(v, 2, 10, QChar(u'0')); };
        if (s >= 3600)
            return QString::number(s / 3600) + u':' + two(s / 60 % 60) + u':' + two(s % 60);
        return QString::number(s / 60) + u':' + two(s % 60);
    }
};

} // namespace vesmar
