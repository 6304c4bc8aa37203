#include "pages/meeting/extracts/ExtractsModelOptions.h"

#include "settings/AppSettings.h"
#include "texts/ExtractsMessages.h"
#include "texts/ModelMessages.h"
#include "texts/Texts.h"

namespace vesmar {

QString ExtractsModelOption::placeText() const
{
    if (unavailable)
        return localizedText(QStringLiteral("models.unavailableOffline"));
    const auto* target = std::get_if<ServerTarget>(&model.value);
    return modelPlaceText(target && offMac ? std::optional(target->server.place) : std::nullopt);
}

QList<ExtractsModelOption> ExtractsModelOption::options(const AppSettings& settings)
{
    const ChosenModel builtIn{BuiltInModel::extractsDefault};
    QList<ExtractsModelOption> options{{builtIn, chosenModelName(builtIn), false, false}};
    const ModelChoices choices = settings.modelChoices();
    for (const ServerModel& saved : choices.models) {
        if (saved.kind != ModelKind::language)
            continue;
        const std::optional<ServerTarget> target = choices.serverTarget(saved.id());
        if (!target)
            continue;
        const bool offMac = target->offMacModel().has_value();
        const ChosenModel model{*target};
        QString name = chosenModelName(model);
        // Named by their labels, two servers' models of one name need more where the labels match.
        if (const auto distinction = serverModelDistinction(*target, choices, [](const ModelServer& s) { return s.label; }))
            name += QStringLiteral(" \u00B7 ") + *distinction;
        options.append({model, name, offMac, offMac && settings.offlineMode()});
    }
    return options;
}

std::optional<ExtractsModelOption> ExtractsModelOption::find(const QList<ExtractsModelOption>& options,
                                                             const QString& id)
{
    for (const ExtractsModelOption& option : options)
        if (option.id() == id)
            return option;
    return std::nullopt;
}

} // namespace vesmar
