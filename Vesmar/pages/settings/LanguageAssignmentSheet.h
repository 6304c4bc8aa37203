#pragma once

#include "meetings/TranscriptTypes.h"
#include "settings/ModelServer.h"

#include <QObject>
#include <QString>
#include <QVariantList>

#include <optional>

namespace vesmar {

class AppSettings;

// Gives one role (final or extracts) its own model for chosen transcript languages. Every
// change is stored as it is made, so the sheet has nothing to save: it lists the role's
// entries, removes one with a click and adds one from a language and a model.
class LanguageAssignmentSheet : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    // The role has no entries at all (an entry of an unknown language counts as one).
    Q_PROPERTY(bool noLanguages READ noLanguages NOTIFY changed)
    // {code, name, model}: the entries, in the declared order of the languages.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    // MenuPicker entries: "choose a language" (value ""), then the languages without an
    // entry, by name.
    Q_PROPERTY(QVariantList languageEntries READ languageEntries NOTIFY changed)
    // MenuPicker entries: "choose a model" (value ""), then the role's models.
    Q_PROPERTY(QVariantList modelEntries READ modelEntries NOTIFY changed)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY changed)
    Q_PROPERTY(QString model READ model WRITE setModel NOTIFY changed)
    Q_PROPERTY(bool canAssign READ canAssign NOTIFY changed)

public:
    LanguageAssignmentSheet(AppSettings& settings, ModelRole role, QObject* parent = nullptr);

    ModelRole role() const { return role_; }
    QString title() const;
    bool noLanguages() const;
    QVariantList rows() const;
    QVariantList languageEntries() const;
    QVariantList modelEntries() const;
    QString language() const;
    void setLanguage(const QString& code);
    QString model() const { return model_.value_or(QString()); }
    void setModel(const QString& id);
    bool canAssign() const { return language_ && model_; }

    // The languages without an entry, ordered by their names' code points.
    QList<TranscriptLanguage> unassignedLanguages() const;

    // Removes the entry of a language, by its code.
    Q_INVOKABLE void remove(const QString& code);
    Q_INVOKABLE void assign();
    Q_INVOKABLE void finish() { Q_EMIT done(); }

Q_SIGNALS:
    void changed();
    void done();

private:
    AppSettings& settings_;
    ModelRole role_;
    std::optional<TranscriptLanguage> language_;
    std::optional<QString> model_;
};

} // namespace vesmar
