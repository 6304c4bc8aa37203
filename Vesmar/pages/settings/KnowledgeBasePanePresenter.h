#pragma once

#include "knowledgebase/KnowledgeBase.h"
#include "knowledgebase/KnowledgeBaseRemovals.h"
#include "pages/settings/KnowledgeBaseConnectSheet.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimeZone>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace vesmar {

class AppSettings;
class KnowledgeBaseConnection;
class KnowledgeBaseSync;
class ServerKeyStore;
class SettingsPaneSelection;

// The Knowledge base pane: connect a base, see its store and how many meetings are in it,
// check that it answers, disconnect it, and look after the server copies still to remove.
// Every change goes through the sync and the settings; the pane keeps the last check, the
// open questions and the outcome of the last disconnect, until the settings window closes.
class KnowledgeBasePanePresenter : public QObject {
    Q_OBJECT
    // NoticeRow maps: offline mode holds the base back, the saved base or the removals list
    // did not read, a disconnect left meetings unwritten.
    Q_PROPERTY(QVariantList notices READ notices NOTIFY changed)
    Q_PROPERTY(bool connected READ connected NOTIFY changed)
    Q_PROPERTY(QString baseLabel READ baseLabel NOTIFY changed)
    Q_PROPERTY(QString baseAddress READ baseAddress NOTIFY changed)
    Q_PROPERTY(QString placeSymbol READ placeSymbol NOTIFY changed)
    Q_PROPERTY(QString placeText READ placeText NOTIFY changed)
    Q_PROPERTY(QString storeTitle READ storeTitle NOTIFY changed)
    Q_PROPERTY(bool removingCopies READ removingCopies NOTIFY changed)
    Q_PROPERTY(QString inBaseCount READ inBaseCount NOTIFY changed)
    // The last check under this base: "", "checking", "answered" or "failed", and its text.
    Q_PROPERTY(QString check READ check NOTIFY changed)
    Q_PROPERTY(QString checkText READ checkText NOTIFY changed)
    Q_PROPERTY(bool disconnectFailed READ disconnectFailed NOTIFY changed)
    // While copies are removed: "", "removalsIncomplete" or "keyNotRemoved".
    Q_PROPERTY(QString disconnectProblem READ disconnectProblem NOTIFY changed)
    Q_PROPERTY(bool working READ working NOTIFY changed)
    // The removals section.
    Q_PROPERTY(bool showsRemovals READ showsRemovals NOTIFY changed)
    Q_PROPERTY(bool removalsNotStored READ removalsNotStored NOTIFY changed)
    // Rows {id, title, detail, address, canDrop, failure, otherBase}.
    Q_PROPERTY(QVariantList removals READ removals NOTIFY changed)
    Q_PROPERTY(bool removalsWait READ removalsWait NOTIFY changed)
    Q_PROPERTY(bool showsRetry READ showsRetry NOTIFY changed)
    Q_PROPERTY(bool canRetry READ canRetry NOTIFY changed)
    // The questions.
    Q_PROPERTY(bool askingDisconnect READ askingDisconnect NOTIFY changed)
    Q_PROPERTY(QString disconnectTitle READ disconnectTitle NOTIFY changed)
    Q_PROPERTY(bool askingDrop READ askingDrop NOTIFY changed)
    Q_PROPERTY(QString dropTitle READ dropTitle NOTIFY changed)
    Q_PROPERTY(QString dropMessage READ dropMessage NOTIFY changed)
    // The connect sheet while it is shown, else null.
    Q_PROPERTY(vesmar::KnowledgeBaseConnectSheet* connectSheet READ connectSheet NOTIFY connectSheetChanged)

public:
    KnowledgeBasePanePresenter(AppSettings& settings, KnowledgeBaseSync& sync,
                               std::shared_ptr<const KnowledgeBaseConnection> connection, ServerKeyStore& keys,
                               SettingsPaneSelection* pane, QTimeZone zone = QTimeZone::systemTimeZone(),
                               QObject* parent = nullptr);

    QVariantList notices() const;
    bool connected() const { return saved().has_value(); }
    QString baseLabel() const;
    QString baseAddress() const;
    QString placeSymbol() const;
    QString placeText() const;
    QString storeTitle() const;
    bool removingCopies() const;
    QString inBaseCount() const;
    QString check() const;
    QString checkText() const;
    bool disconnectFailed() const { return disconnectFailed_; }
    QString disconnectProblem() const;
    bool working() const;
    bool showsRemovals() const;
    bool removalsNotStored() const;
    QVariantList removals() const;
    bool removalsWait() const;
    bool showsRetry() const;
    bool canRetry() const;
    bool askingDisconnect() const { return askingDisconnect_; }
    QString disconnectTitle() const;
    bool askingDrop() const { return dropping_.has_value(); }
    QString dropTitle() const;
    QString dropMessage() const;
    KnowledgeBaseConnectSheet* connectSheet() const { return sheet_; }

    // "openPrivacy", "dismissBaseSetAside", "dismissRemovalsSetAside", "dismissUnwritten",
    // "connect", "check", "disconnect", "disconnectRemove", "disconnectLeave",
    // "cancelDisconnect", "drop" (a removal's id), "confirmDrop", "cancelDrop", "retry".
    Q_INVOKABLE void act(const QString& action, const QString& argument = {});
    // The settings window closed: the connect sheet goes, with the answers it waits for, and
    // the pane opens next time as new: no check, no question, no outcome of a disconnect. A
    // check still under way ends unseen.
    void closeSheets();

Q_SIGNALS:
    void changed();
    void connectSheetChanged();

private:
    struct Check {
        enum class Kind { checking, answered, failed };
        Kind kind = Kind::checking;
        QString text;
        // The base it was asked for: its answer shows under that base only.
        KnowledgeBase base;
    };

    std::optional<KnowledgeBase> saved() const;
    std::optional<Check> shownCheck() const;
    void startCheck();
    void disconnect(bool removeCopies);
    void openSheet();
    void closeSheet();

    AppSettings& settings_;
    KnowledgeBaseSync& sync_;
    std::shared_ptr<const KnowledgeBaseConnection> connection_;
    ServerKeyStore& keys_;
    QPointer<SettingsPaneSelection> pane_;
    QTimeZone zone_;

    std::optional<Check> check_;
    // Counts the checks started and the closings: an answer applies only to its own check.
    quint64 checkRound_ = 0;
    bool askingDisconnect_ = false;
    bool disconnectFailed_ = false;
    bool disconnectUnwritten_ = false;
    std::optional<KnowledgeBaseRemovals::Entry> dropping_;
    KnowledgeBaseConnectSheet* sheet_ = nullptr;
};

} // namespace vesmar
