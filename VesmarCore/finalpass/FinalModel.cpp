#include "FinalModel.h"

namespace vesmar::finalModel {

QString displayName(FinalModel model)
{
    return model == FinalModel::turbo ? QStringLiteral("Whisper large-v3-turbo") : QStringLiteral("Whisper large-v3");
}

QString folderName(FinalModel model)
{
    return model == FinalModel::turbo ? QStringLiteral("openai_whisper-large-v3-v20240930")
                                      : QStringLiteral("openai_whisper-large-v3");
}

QString fileName(FinalModel model)
{
    return model == FinalModel::turbo ? QStringLiteral("ggml-large-v3-turbo.bin") : QStringLiteral("ggml-large-v3.bin");
}

std::int64_t downloadBytes(FinalModel model)
{
    // The published ggml files' sizes.
    return model == FinalModel::turbo ? 1624555275 : 3095033483;
}

std::int64_t redownloadBytes(FinalModel model, bool tokenizerOnly)
{
    return tokenizerOnly ? tokenizerBytes : downloadBytes(model);
}

MeetingRecord::Model recordModel(FinalModel model)
{
    return MeetingRecord::Model(
        displayName(model) + QStringLiteral(" (Vesmar Whisper engine, ") + fileName(model) + QLatin1Char(')'),
        QStringLiteral("MIT"),
        QStringLiteral("Whisper model by OpenAI, released under the MIT licence; ggml weight file from the "
                       "whisper.cpp project by Georgi Gerganov, released under the MIT licence."));
}

} // namespace vesmar::finalModel
