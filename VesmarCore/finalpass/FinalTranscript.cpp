#include "FinalTranscript.h"

#include "base/Json.h"

#include <QJsonArray>

namespace vesmar {
namespace {

using Failure = MeetingJSON::Failure;

std::unexpected<Failure> decodeFailure(const QString& key)
{
    return std::unexpected(Failure{Failure::Kind::decodeFailed, 0, QStringLiteral("final.") + key});
}

} // namespace

QList<std::optional<CallSide>> FinalTranscript::segmentSides() const
{
    if (sides && sides->size() == segments.size())
        return *sides;
    return {};
}

QJsonObject FinalTranscript::toJson() const
{
    QJsonObject object{{QStringLiteral("model"), model.toJson()},
                       {QStringLiteral("segments"), Segment::listToJson(segments)},
                       {QStringLiteral("createdAt"), json::formatDate(createdAt)}};
    if (skipped) {
        QJsonArray spans;
        for (const AudioSpan& span : *skipped)
            spans.append(vesmar::toJson(span));
        object.insert(QStringLiteral("skipped"), spans);
    }
    if (sides) {
        QJsonArray list;
        for (const auto& side : *sides)
            list.append(side ? QJsonValue(callSideText(*side)) : QJsonValue(QJsonValue::Null));
        object.insert(QStringLiteral("sides"), list);
    }
    if (echoRemoved)
        object.insert(QStringLiteral("echoRemoved"), *echoRemoved);
    return object;
}

std::expected<FinalTranscript, MeetingJSON::Failure> FinalTranscript::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::unexpected(Failure{Failure::Kind::decodeFailed, 0, QStringLiteral("final")});
    const QJsonObject object = value.toObject();
    FinalTranscript transcript;
    auto model = MeetingRecord::Model::fromJson(object.value(QLatin1String("model")), QStringLiteral("final.model"));
    if (!model)
        return std::unexpected(model.error());
    transcript.model = std::move(*model);
    auto segments = Segment::listFromJson(object.value(QLatin1String("segments")));
    if (!segments)
        return decodeFailure(QStringLiteral("segments"));
    transcript.segments = std::move(*segments);
    const auto createdAt = json::readDate(object.value(QLatin1String("createdAt")));
    if (!createdAt)
        return decodeFailure(QStringLiteral("createdAt"));
    transcript.createdAt = *createdAt;

    if (const auto skipped = json::present(object, QLatin1String("skipped"))) {
        if (!skipped->isArray())
            return decodeFailure(QStringLiteral("skipped"));
        QList<AudioSpan> spans;
        for (const QJsonValue& element : skipped->toArray()) {
            if (!element.isObject())
                return decodeFailure(QStringLiteral("skipped"));
            const auto span = audioSpanFromJson(element.toObject());
            if (!span)
                return decodeFailure(QStringLiteral("skipped"));
            spans.append(*span);
        }
        transcript.skipped = std::move(spans);
    }
    if (const auto sides = json::present(object, QLatin1String("sides"))) {
        if (!sides->isArray())
            return decodeFailure(QStringLiteral("sides"));
        QList<std::optional<CallSide>> list;
        for (const QJsonValue& element : sides->toArray()) {
            if (element.isNull()) {
                list.append(std::nullopt);
                continue;
            }
            const auto text = json::readString(element);
            const auto side = text ? callSideFromText(*text) : std::nullopt;
            if (!side)
                return decodeFailure(QStringLiteral("sides"));
            list.append(side);
        }
        transcript.sides = std::move(list);
    }
    if (const auto echoRemoved = json::present(object, QLatin1String("echoRemoved"))) {
        transcript.echoRemoved = json::readBool(*echoRemoved);
        if (!transcript.echoRemoved)
            return decodeFailure(QStringLiteral("echoRemoved"));
    }
    return transcript;
}

} // namespace vesmar
