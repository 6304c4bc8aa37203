#include "finalpass/FinalTranscriptError.h"
#include "finalpass/FinalModelStore.h"

namespace vesmar {

QString describe(const FinalTranscriptError& e)
{
    const auto quoted = [](const char* name, const QString& text) -> QString {
        return QString::fromLatin1(name) + QStringLiteral("(\"") + text + QStringLiteral("\")");
    };
    return std::visit(
        [&](const auto& c) -> QString {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, FinalTranscriptError::ModelMissing>)
                return QStringLiteral("modelMissing(") + rawValue(c.model) + QLatin1Char(')');
            else if constexpr (std::is_same_v<C, FinalTranscriptError::UnreadableAudio>)
                return quoted("unreadableAudio", c.text);
            else if constexpr (std::is_same_v<C, FinalTranscriptError::ModelBroken>)
                return QStringLiteral("modelBroken(") + rawValue(c.model) +
                       (c.tokenizer ? QStringLiteral(", tokenizer, \"") : QStringLiteral(", model, \"")) + c.text +
                       QStringLiteral("\")");
            else if constexpr (std::is_same_v<C, FinalTranscriptError::EngineFailed>)
                return quoted("engineFailed", c.text);
            else if constexpr (std::is_same_v<C, FinalTranscriptError::NotWritable>)
                return quoted("notWritable", c.text);
            else
                return QStringLiteral("transcriptExists");
        },
        e.value);
}

QString describe(const FinalModelStoreFailure& f)
{
    return std::visit(
        [](const auto& e) -> QString {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, FinalModelUnavailable>)
                return e.text;
            else if constexpr (std::is_same_v<E, PosixError>)
                return describe(e);
            else if constexpr (std::is_same_v<E, ModelDownloadError>) {
                if (const auto* status = std::get_if<ModelDownloadError::Status>(&e.value))
                    return QStringLiteral("the model hub answered with status %1").arg(status->code);
                return QStringLiteral("the download could not be written: ") +
                       std::get<ModelDownloadError::Disk>(e.value).logText;
            } else if constexpr (std::is_same_v<E, URLError>) {
                if (e.code == URLError::dataLengthExceedsMaximum)
                    return QStringLiteral("the download was larger than the published file and was stopped");
                return errorLogText(e);
            } else
                return errorLogText(e);
        },
        f);
}

} // namespace vesmar
