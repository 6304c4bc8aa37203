#include "ModelServer.h"

namespace vesmar::modelKind {

std::optional<ModelKind> guess(const QString& name)
{
    const QString lower = name.toLower();
    const auto containsAny = [&](std::initializer_list<const char*> words) {
        for (const char* word : words) {
            if (lower.contains(QLatin1String(word)))
                return true;
        }
        return false;
    };
    if (containsAny({"embed", "rerank", "tts", "dall-e", "image", "moderation", "vision-only"}))
        return std::nullopt;
    if (containsAny({"whisper", "transcribe", "parakeet", "speech", "stt", "asr"}))
        return ModelKind::speech;
    return ModelKind::language;
}

} // namespace vesmar::modelKind
