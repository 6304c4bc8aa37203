#include "audio/AudioSpan.h"

#include "base/Json.h"

namespace vesmar {

QString gapReasonText(GapReason reason)
{
    return reason == GapReason::noData ? QStringLiteral("noData") : QStringLiteral("deviceChanged");
}

std::optional<GapReason> gapReasonFromText(const QString& text)
{
    if (text == QLatin1String("noData"))
        return GapReason::noData;
    if (text == QLatin1String("deviceChanged"))
        return GapReason::deviceChanged;
    return std::nullopt;
}

QJsonObject toJson(const AudioSpan& span)
{
    return {{QStringLiteral("start"), span.start}, {QStringLiteral("end"), span.end}};
}

QJsonObject toJson(const AudioGap& gap)
{
    return {{QStringLiteral("start"), gap.start},
            {QStringLiteral("end"), gap.end},
            {QStringLiteral("reason"), gapReasonText(gap.reason)}};
}

std::expected<AudioSpan, AudioSpanDecodingError> audioSpanFromJson(const QJsonObject& object)
{
    const auto start = json::readDouble(object.value(QStringLiteral("start")));
    if (!start)
        return std::unexpected(AudioSpanDecodingError{QStringLiteral("start")});
    const auto end = json::readDouble(object.value(QStringLiteral("end")));
    if (!end)
        return std::unexpected(AudioSpanDecodingError{QStringLiteral("end")});
    return AudioSpan{*start, *end};
}

std::expected<AudioGap, AudioSpanDecodingError> audioGapFromJson(const QJsonObject& object)
{
    const auto span = audioSpanFromJson(object);
    if (!span)
        return std::unexpected(span.error());
    const auto text = json::readString(object.value(QStringLiteral("reason")));
    const auto reason = text ? gapReasonFromText(*text) : std::nullopt;
    if (!reason)
        return std::unexpected(AudioSpanDecodingError{QStringLiteral("reason")});
    return AudioGap{span->start, span->end, *reason};
}

} // namespace vesmar
