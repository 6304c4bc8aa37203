#include "audio/AudioFileDecoding.h"

#include <algorithm>

namespace vesmar {

QString rateAndChannelsText(double sampleRate, int channels)
{
    QString rate = QString::number(sampleRate, 'f', 6);
    while (rate.endsWith(QLatin1Char('0')) && !rate.endsWith(QLatin1String(".0")))
        rate.chop(1);
    return rate + QStringLiteral(" Hz, ") + QString::number(std::max(0, channels)) + QStringLiteral(" ch");
}

} // namespace vesmar
