#pragma once

#include "settings/ModelServer.h"

#include <QList>
#include <QString>
#include <QVariantList>

namespace vesmar {

class AppSettings;

// One model offered for extracts: the built-in model, or a saved language model of a
// saved server. Options are told apart by id.
struct ExtractsModelOption {
    ChosenModel model;
    QString name;
    bool offMac = false;      // the transcript leaves this computer
    bool unavailable = false; // off this computer while offline mode is on

    // "builtin:extracts-default", or the server's id, "/" and the model's name.
    QString id() const { return model.id(); }
    // Where the model runs, as the menus say it.
    QString placeText() const;

    // The built-in model first, then the saved language models whose server is known, in
    // saved order; unavailable ones stay in the list. Models of one name on servers of one
    // label are named apart by their servers' addresses.
    static QList<ExtractsModelOption> options(const AppSettings& settings);
    static std::optional<ExtractsModelOption> find(const QList<ExtractsModelOption>& options, const QString& id);
};

} // namespace vesmar
