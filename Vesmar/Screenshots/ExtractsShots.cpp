/*
 * Connects two interface parts to the stage: the extracts panel gets its services, and the
 * new-extract sheet is built and filled in. Both work with the stage's real settings, while
 * callbacks that would lead out of the shot do nothing.
 */
#include "Screenshots/ExtractsShots.h"

#include "Screenshots/DemoExtracts.h"
#include "Screenshots/ScreenshotStage.h"

#include "pages/meeting/extracts/NewExtractSheet.h"

namespace vesmar::Screenshots {

std::function<ExtractsPanel::Services(std::function<void(double)> playFrom)> extractsPanelServices(Stage& stage)
{
    // Holds the stage by reference, so the stage has to outlive the returned function and the
    // panels made with its services.
    return [&stage](std::function<void(double)> playFrom) {
        return ExtractsPanel::Services{.queue = *stage.extracts,
                                       .settings = *stage.settings,
                                       .store = extractsStore(stage),
                                       .removePendingExtractsPlans = {},
                                       .playFrom = std::move(playFrom),
                                       .copyText = [](const QString&) {}};
    };
}

std::expected<std::unique_ptr<QObject>, ScreenshotFailure> makeNewExtractSheet(Stage& stage, InterfaceLanguage language)
{
    // Both callbacks are empty, so confirming or closing the sheet has no effect outside it.
    auto sheet = std::make_unique<NewExtractSheet>(*stage.settings, [](const NewExtractSheet::Prepared&) {}, [] {});
    sheet->reset();
    // Any language other than Polish gets the English text.
    if (language == InterfaceLanguage::pl) {
        sheet->setName(QStringLiteral("Ryzyka"));
        sheet->setInstruction(QStringLiteral("Wypisz ryzyka dla terminu wersji próbnej, o których mówili uczestnicy. "
                                             "Przy każdym podaj, kto je zgłosił."));
    } else {
        sheet->setName(QStringLiteral("Risks"));
        sheet->setInstruction(QStringLiteral(
            "List the risks to the pilot's date that the participants raised. For each, say who raised it."));
    }
    sheet->setSaveTemplate(true);
    return sheet;
}

} // namespace vesmar::Screenshots
