#pragma once

#include <QObject>
#include <QString>
#include <QTimeZone>
#include <QVariantList>

#include <optional>

namespace vesmar {

class AppSettings;
class Recorder;
class RememberedVoices;
struct RememberedVoice;

// The Privacy pane: offline mode, the models whose send warning was silenced (each can be
// asked again), the day recording consent was last confirmed, and the remembered voices
// with their removal. It keeps only the removal waiting for confirmation and whether the
// last removal failed.
class PrivacyPanePresenter : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool offline READ offline NOTIFY changed)
    // Rows {id, symbol, label, text} in stored order; empty: every model asks.
    Q_PROPERTY(QVariantList silenced READ silenced NOTIFY changed)
    // The note under that list, which speaks of the models listed: empty while none is.
    Q_PROPERTY(QString beforeSendingNote READ beforeSendingNote NOTIFY changed)
    Q_PROPERTY(QString consentText READ consentText NOTIFY changed)
    Q_PROPERTY(bool consentConfirmed READ consentConfirmed NOTIFY changed)
    // The remembered-voices section is shown only with remembered voices to read.
    Q_PROPERTY(bool showsVoices READ showsVoices CONSTANT)
    Q_PROPERTY(bool voicesUnreadable READ voicesUnreadable NOTIFY changed)
    // Rows {id, name, saved}.
    Q_PROPERTY(QVariantList voices READ voices NOTIFY changed)
    Q_PROPERTY(bool removeFailed READ removeFailed NOTIFY changed)
    Q_PROPERTY(bool confirmingRemoval READ confirmingRemoval NOTIFY changed)
    Q_PROPERTY(QString removalTitle READ removalTitle NOTIFY changed)
    Q_PROPERTY(QString removalMessage READ removalMessage NOTIFY changed)

public:
    PrivacyPanePresenter(AppSettings& settings, Recorder& recorder, RememberedVoices* voices,
                         QTimeZone zone = QTimeZone::systemTimeZone(), QObject* parent = nullptr);

    bool offline() const;
    QVariantList silenced() const;
    QString beforeSendingNote() const;
    QString consentText() const;
    bool consentConfirmed() const;
    bool showsVoices() const { return voices_ != nullptr; }
    bool voicesUnreadable() const;
    QVariantList voices() const;
    bool removeFailed() const { return removeFailed_; }
    bool confirmingRemoval() const { return removing_.has_value(); }
    QString removalTitle() const;
    QString removalMessage() const;

    Q_INVOKABLE void setOffline(bool on);
    // By a silenced row's id.
    Q_INVOKABLE void askAgain(const QString& id);
    Q_INVOKABLE void askToRemoveVoice(const QString& id);
    Q_INVOKABLE void confirmRemoval();
    Q_INVOKABLE void cancelRemoval();
    // The settings window closed: the voices section opens fresh, without an earlier failure.
    void closeSheets();

Q_SIGNALS:
    void changed();

private:
    AppSettings& settings_;
    Recorder& recorder_;
    RememberedVoices* voices_;
    QTimeZone zone_;
    // The voice (id, name) whose removal waits for confirmation.
    std::optional<std::pair<QString, QString>> removing_;
    bool removeFailed_ = false;
};

} // namespace vesmar
