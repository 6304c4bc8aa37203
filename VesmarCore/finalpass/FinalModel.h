#pragma once

#include <QString>

#include <optional>

namespace vesmar {

// The Whisper model of a final pass on this machine.
enum class FinalModel { largeV3, turbo };

inline QString rawValue(FinalModel model)
{
    return model == FinalModel::turbo ? QStringLiteral("turbo") : QStringLiteral("large-v3");
}

inline std::optional<FinalModel> finalModelFromRaw(const QString& raw)
{
    if (raw == QLatin1String("large-v3"))
        return FinalModel::largeV3;
    if (raw == QLatin1String("turbo"))
        return FinalModel::turbo;
    return std::nullopt;
}

} // namespace vesmar
