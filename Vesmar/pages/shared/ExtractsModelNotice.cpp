#include "pages/shared/ExtractsModelNotice.h"

#include "extracts/ExtractsQueue.h"
#include "pages/shared/NoticeItems.h"
#include "texts/ExtractsMessages.h"
#include "texts/Formats.h"
#include "texts/ModelMessages.h"
#include "texts/Texts.h"

namespace vesmar::ExtractsModelNotice {

using NoticeItems::button;
using NoticeItems::buttons;
using NoticeItems::progress;
using NoticeItems::text;

namespace {

const QString download = QStringLiteral("extractsDownload");
const QString cancelDownload = QStringLiteral("extractsCancelDownload");
const QString redownload = QStringLiteral("extractsRedownload");

QString sizeText()
{
    return modelSizeText(BuiltInExtractsModel::bytes);
}

QVariantMap downloadButton()
{
    return buttons({button(localizedFormat("final.download", {sizeText()}), download)});
}

} // namespace

QVariantMap redownloadButton(const ExtractsQueue& queue)
{
    return button(localizedFormat("model.downloadAgain", {sizeText()}), redownload, queue.needsRedownload());
}

QVariantList downloadControl(const ExtractsQueue& queue)
{
    const QVariantMap cancel = buttons({button(localizedText("final.cancelDownload"), cancelDownload)});
    const auto& state = queue.modelDownload();
    if (!state) {
        if (!queue.builtInModelPresent())
            return {downloadButton()};
        if (queue.modelBroken())
            return {text(localizedText("models.extractsBroken")), buttons({redownloadButton(queue)})};
        return {};
    }
    return std::visit(
        [&](const auto& value) -> QVariantList {
            using State = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<State, ExtractsModelDownload::Running>) {
                return NoticeItems::downloading(value.fraction) + QVariantList{cancel};
            } else if constexpr (std::is_same_v<State, ExtractsModelDownload::Verifying>) {
                return {text(localizedText("models.extractsDownload.verifying")), progress(std::nullopt), cancel};
            } else if constexpr (std::is_same_v<State, ExtractsModelDownload::Failed>) {
                return {text(extractsDownloadFailureText(value.failure)),
                        queue.modelBroken() ? buttons({redownloadButton(queue)}) : downloadButton()};
            } else {
                return {text(localizedText("final.downloadRefused")), downloadButton()};
            }
        },
        state->value);
}

bool actOnDownload(ExtractsQueue& queue, const QString& action)
{
    if (action == download)
        queue.downloadBuiltInModel();
    else if (action == cancelDownload)
        queue.cancelModelDownload();
    else if (action == redownload)
        queue.redownloadBrokenModel();
    else
        return false;
    return true;
}

} // namespace vesmar::ExtractsModelNotice
