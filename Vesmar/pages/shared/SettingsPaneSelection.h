#pragma once

#include <QObject>
#include <QString>

namespace vesmar {

// Which pane the settings window shows. One instance for the whole run: views outside the
// window select a pane on it, then open the window; closing the window returns to general.
class SettingsPaneSelection : public QObject {
    Q_OBJECT
    // "general", "models", "knowledgeBase" or "privacy" for the views.
    Q_PROPERTY(QString selected READ selectedName WRITE selectName NOTIFY selectedChanged)
public:
    // In tab order.
    enum class Pane { general, models, knowledgeBase, privacy };
    Q_ENUM(Pane)

    using QObject::QObject;

    Pane selected() const { return selected_; }
    // Notifies only when the pane changes.
    void select(Pane pane)
    {
        if (pane == selected_)
            return;
        selected_ = pane;
        Q_EMIT selectedChanged();
    }

    static QString name(Pane pane)
    {
        switch (pane) {
        case Pane::general: return QStringLiteral("general");
        case Pane::models: return QStringLiteral("models");
        case Pane::knowledgeBase: return QStringLiteral("knowledgeBase");
        case Pane::privacy: return QStringLiteral("privacy");
        }
        return {};
    }
    QString selectedName() const { return name(selected_); }
    // An unknown name leaves the selection as it is.
    void selectName(const QString& pane)
    {
        for (Pane p : {Pane::general, Pane::models, Pane::knowledgeBase, Pane::privacy})
            if (name(p) == pane)
                select(p);
    }

Q_SIGNALS:
    void selectedChanged();

private:
    Pane selected_ = Pane::general;
};

} // namespace vesmar
