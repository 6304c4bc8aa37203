#include "audio/InputLimits.h"

#include "base/Log.h"

#include <QLocale>

#include <cmath>

namespace vesmar {

namespace {

double runLength(double value, double fallback)
{
    if (!std::isfinite(value))
        return fallback;
    return value <= 0.1 ? 0.1 : value;
}

// The ordinary text form of a number: shortest round trip, at least one decimal.
QString numberText(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

InputLimits::InputLimits(Raw, Seconds noData, Seconds reconnect, double zero, double quiet, double callSilence)
    : noData_(noData), reconnect_(reconnect), zero_(zero), quiet_(quiet), callSilence_(callSilence)
{
}

InputLimits::InputLimits(Seconds noData, Seconds reconnect, double zero, double quiet, double callSilence)
    : InputLimits(Raw{}, noData, reconnect, zero, quiet, callSilence)
{
    const InputLimits given = *this;
    *this = clamped();
    if (!(*this == given))
        qCWarning(coreLog, "Input limits clamped: %s", qUtf8Printable(text()));
}

InputLimits InputLimits::clamped() const
{
    // Not-a-number durations fail the comparison and take the floor too.
    const Seconds noData = noData_ > Seconds(0.01) ? noData_ : Seconds(0.01);
    const Seconds reconnect = reconnect_ > noData ? reconnect_ : noData;
    return InputLimits(Raw{}, noData, reconnect, runLength(zero_, 10), runLength(quiet_, 40),
                       runLength(callSilence_, 60));
}

QString InputLimits::text() const
{
    return QStringLiteral("noData ") + numberText(noData_.count()) + QStringLiteral(" seconds, reconnect ") +
           numberText(reconnect_.count()) + QStringLiteral(" seconds, zero ") + numberText(zero_) +
           QStringLiteral(", quiet ") + numberText(quiet_) + QStringLiteral(", callSilence ") +
           numberText(callSilence_);
}

} // namespace vesmar
