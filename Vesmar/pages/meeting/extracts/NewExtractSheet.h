#pragma once

#include "extracts/ExtractRecords.h"
#include "settings/ModelServer.h"

#include <QObject>
#include <QVariantList>

#include <functional>

namespace vesmar {

class AppSettings;

// The sheet that defines one extract of the user's own for the meeting shown: name,
// instruction, model and whether to keep it as a template. It only checks the input and
// hands it to the panel; replacing a template of the same name is asked first.
class NewExtractSheet : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString instruction READ instruction WRITE setInstruction NOTIFY changed)
    Q_PROPERTY(QString model READ model WRITE setModel NOTIFY changed)
    Q_PROPERTY(bool saveTemplate READ saveTemplate WRITE setSaveTemplate NOTIFY changed)
    // MenuPicker entries: {text, value, enabled}.
    Q_PROPERTY(QVariantList modelEntries READ modelEntries NOTIFY changed)
    // Why the input makes no extract, once something was typed; empty otherwise.
    Q_PROPERTY(QString invalidText READ invalidText NOTIFY changed)
    Q_PROPERTY(bool showsSetAside READ showsSetAside NOTIFY changed)
    Q_PROPERTY(bool canPrepare READ canPrepare NOTIFY changed)
    // A template of this name exists: the view asks before replacing it.
    Q_PROPERTY(bool asksReplace READ asksReplace NOTIFY changed)
    Q_PROPERTY(QString replaceQuestion READ replaceQuestion NOTIFY changed)

public:
    struct Prepared {
        ExtractDefinition definition;
        ChosenModel model;
        bool saveTemplate = false;
    };

    NewExtractSheet(AppSettings& settings, std::function<void(const Prepared&)> onPrepare,
                    std::function<void()> onCancel, QObject* parent = nullptr);

    // A fresh form, its model the saved extracts default.
    void reset();

    QString name() const { return name_; }
    void setName(const QString& name);
    QString instruction() const { return instruction_; }
    void setInstruction(const QString& instruction);
    QString model() const { return model_; }
    void setModel(const QString& model);
    bool saveTemplate() const { return saveTemplate_; }
    void setSaveTemplate(bool on);

    QVariantList modelEntries() const;
    std::optional<ExtractDefinition> definition() const;
    QString invalidText() const;
    bool showsSetAside() const;
    bool canPrepare() const;
    bool asksReplace() const { return asksReplace_; }
    QString replaceQuestion() const;

    Q_INVOKABLE void cancel();
    Q_INVOKABLE void prepare();
    // The answer to the question whether to replace the template of the same name.
    Q_INVOKABLE void answerReplace(bool replace);

Q_SIGNALS:
    void changed();

private:
    void edit(const std::function<void()>& change);
    void hand();

    AppSettings& settings_;
    std::function<void(const Prepared&)> onPrepare_;
    std::function<void()> onCancel_;
    QString name_;
    QString instruction_;
    QString model_;
    bool saveTemplate_ = false;
    bool asksReplace_ = false;
};

} // namespace vesmar
