#pragma once

#include "meetings/MeetingRecord.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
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

// The fixed facts of the two final models.
namespace finalModel {

inline constexpr std::array<FinalModel, 2> allCases{FinalModel::largeV3, FinalModel::turbo};

// "Whisper large-v3", "Whisper large-v3-turbo".
QString displayName(FinalModel model);
// The model's folder id, which names it in logs and in the models folder:
// "openai_whisper-large-v3", "openai_whisper-large-v3-v20240930".
QString folderName(FinalModel model);
// The ggml weight file our Whisper engine runs for the model.
QString fileName(FinalModel model);

// The size of a complete download, shown before it and weighting its progress.
std::int64_t downloadBytes(FinalModel model);
// What a repair downloads again: the tokenizer's part alone, or the whole model. The ggml
// file carries its own vocabulary, so nothing is fetched for the tokenizer alone.
std::int64_t redownloadBytes(FinalModel model, bool tokenizerOnly);
inline constexpr std::int64_t tokenizerBytes = 0;

// The record stored with a transcript made on this machine by the model.
MeetingRecord::Model recordModel(FinalModel model);

} // namespace finalModel

} // namespace vesmar
