/*
 * Presents the saved knowledge base and its sync as texts, flags and rows, and turns the pane's
 * action strings into calls on them. The base is read from the settings and the removals from the
 * sync at each call; only passing state lives here, such as the last check, open questions and
 * failure flags. Signals of the settings, the sync and its removals are all funnelled into
 * changed(), which has the getters read again. act() is the way in for buttons. Disconnecting and
 * dropping a removal take two actions, one that asks and one that confirms.
 */
#include "pages/settings/KnowledgeBasePanePresenter.h"

#include "pages/shared/PageLog.h"
#include "base/ErrorLog.h"
#include "base/Log.h"
#include "base/Tasks.h"
#include "knowledgebase/KnowledgeBaseSync.h"
#include "pages/shared/SettingsPaneSelection.h"
#include "pages/shared/NoticeItems.h"
#include "settings/AppSettings.h"
#include "texts/Formats.h"
#include "texts/ModelMessages.h"
#include "texts/Texts.h"

#include <QFileInfo>

namespace vesmar {

namespace {

// The host of an address, or the address itself when it has none.
QString hostOrAddress(const QString& address)
{
    // Text without a scheme, such as "myserver/v1", parses as a path with no host, so it is
    // returned whole instead of as an empty name.
    const QUrl url(address);
    const QString host = url.isValid() ? url.host() : QString();
    return host.isEmpty() ? address : host;
}

} // namespace

KnowledgeBasePanePresenter::KnowledgeBasePanePresenter(AppSettings& settings, KnowledgeBaseSync& sync,
                                                       std::shared_ptr<const KnowledgeBaseConnection> connection,
                                                       ServerKeyStore& keys, SettingsPaneSelection* pane, QTimeZone zone,
                                                       QObject* parent)
    : QObject(parent)
    , settings_(settings)
    , sync_(sync)
    , connection_(std::move(connection))
    , keys_(keys)
    , pane_(pane)
    , zone_(std::move(zone))
{
    // Its texts are built as they are read: a switch of the run's language has them read again.
    connect(&InterfaceTexts::instance(), &InterfaceTexts::switched, this, &KnowledgeBasePanePresenter::changed);
    // Looping over a braced list works only while the listed signals share one signature, since
    // the list needs a single pointer type. A signal with other parameters needs its own
    // connect().
    for (auto signal : {&AppSettings::knowledgeBaseChanged, &AppSettings::knowledgeBaseSetAsideChanged,
                        &AppSettings::offlineModeChanged})
        connect(&settings_, signal, this, &KnowledgeBasePanePresenter::changed);
    for (auto signal : {&KnowledgeBaseSync::inBaseCountChanged, &KnowledgeBaseSync::isWorkingChanged,
                        &KnowledgeBaseSync::removalFailuresChanged, &KnowledgeBaseSync::disconnectProblemChanged})
        connect(&sync_, signal, this, &KnowledgeBasePanePresenter::changed);
    KnowledgeBaseRemovals& removals = sync_.removals();
    for (auto signal : {&KnowledgeBaseRemovals::entriesChanged, &KnowledgeBaseRemovals::setAsideChanged,
                        &KnowledgeBaseRemovals::notStoredChanged})
        connect(&removals, signal, this, &KnowledgeBasePanePresenter::changed);
}

std::optional<KnowledgeBase> KnowledgeBasePanePresenter::saved() const
{
    return settings_.knowledgeBase();
}

// Builds the notices in a fixed order: offline mode, a base set aside, removals set aside, then a
// disconnect with something unwritten. Several can show at once. Each button carries an action
// string that act() must know, since an unknown one does nothing there.
QVariantList KnowledgeBasePanePresenter::notices() const
{
    using namespace NoticeItems;
    const QString warning = QStringLiteral("exclamationmark.triangle");
    const QString orange = QStringLiteral("orange");
    const auto dismiss = [](const QString& action) {
        return buttons({button(localizedText(QStringLiteral("models.setAsideDismiss")), action)});
    };
    QVariantList result;
    const auto base = saved();
    // Offline mode lets a base on this computer through; only another base is held back.
    if (base && settings_.offlineMode() && !base->isOnThisMac()) {
        QVariantList items{text(localizedText(QStringLiteral("kb.offlineNote")))};
        // Without a pane selection there is nothing to switch to the privacy pane, so the note
        // comes without its button.
        if (pane_)
            items.append(buttons({button(localizedText(QStringLiteral("models.openPrivacy")), QStringLiteral("openPrivacy"))}));
        result.append(notice(QStringLiteral("lock"), QStringLiteral("secondary"), items));
    }
    if (settings_.knowledgeBaseSetAside())
        result.append(notice(warning, orange, {text(localizedText(QStringLiteral("kb.setAside"))),
                                               dismiss(QStringLiteral("dismissBaseSetAside"))}));
    if (const auto& setAside = sync_.removals().setAside())
        result.append(notice(warning, orange,
                             {text(localizedFormat(QStringLiteral("kb.removalsSetAside"), QFileInfo(*setAside).fileName())),
                              text(*setAside, false, true, true), dismiss(QStringLiteral("dismissRemovalsSetAside"))}));
    if (disconnectUnwritten_)
        result.append(notice(warning, orange, {text(localizedText(QStringLiteral("kb.disconnectUnwritten"))),
                                               dismiss(QStringLiteral("dismissUnwritten"))}));
    return result;
}

QString KnowledgeBasePanePresenter::baseLabel() const
{
    const auto base = saved();
    return base ? base->label : QString();
}

QString KnowledgeBasePanePresenter::baseAddress() const
{
    const auto base = saved();
    return base ? base->addressText() : QString();
}

QString KnowledgeBasePanePresenter::placeSymbol() const
{
    const auto base = saved();
    // No base gets the same symbol as one on this computer, and placeText() follows the same rule.
    // The place is looked at only for a base elsewhere.
    if (!base || base->isOnThisMac())
        return QStringLiteral("laptopcomputer");
    return base->place == OffMacPlace::cloud ? QStringLiteral("cloud") : QStringLiteral("server.rack");
}

QString KnowledgeBasePanePresenter::placeText() const
{
    const auto base = saved();
    return modelPlaceText(!base || base->isOnThisMac() ? std::nullopt : std::optional(base->place));
}

QString KnowledgeBasePanePresenter::storeTitle() const
{
    const auto base = saved();
    return base ? base->storeTitle() : QString();
}

bool KnowledgeBasePanePresenter::removingCopies() const
{
    const auto base = saved();
    return base && base->removingCopies;
}

QString KnowledgeBasePanePresenter::inBaseCount() const
{
    return plainNumber(sync_.inBaseCount());
}

// A check counts only while the saved base still has the address and store it was started for.
// After connecting to another store the old result is hidden at once, although check_ itself still
// holds it.
std::optional<KnowledgeBasePanePresenter::Check> KnowledgeBasePanePresenter::shownCheck() const
{
    const auto base = saved();
    if (!check_ || !base || !base->matches(check_->base.addressText(), check_->base.storeID))
        return std::nullopt;
    return check_;
}

// An empty string means there is no check to show.
QString KnowledgeBasePanePresenter::check() const
{
    const auto shown = shownCheck();
    if (!shown)
        return {};
    switch (shown->kind) {
    case Check::Kind::checking: return QStringLiteral("checking");
    case Check::Kind::answered: return QStringLiteral("answered");
    case Check::Kind::failed: return QStringLiteral("failed");
    }
    return {};
}

QString KnowledgeBasePanePresenter::checkText() const
{
    const auto shown = shownCheck();
    if (!shown)
        return {};
    switch (shown->kind) {
    case Check::Kind::checking: return localizedText(QStringLiteral("models.checking"));
    // The text of an answered check is the store's title and goes into a sentence; that of a
    // failed one is already a whole message.
    case Check::Kind::answered: return localizedFormat(QStringLiteral("kb.checkWorks"), shown->text);
    case Check::Kind::failed: return shown->text;
    }
    return {};
}

void KnowledgeBasePanePresenter::startCheck()
{
    const auto base = saved();
    // Only a running check of the base now shown blocks a new one. If check_ still says checking
    // for an earlier base, shownCheck() is empty and the new check may start.
    if (!base || base->removingCopies || (check_ && check_->kind == Check::Kind::checking && shownCheck()))
        return;
    // check_ keeps its own copy of the base, so the result can be matched after the settings have
    // changed.
    check_ = Check{Check::Kind::checking, {}, *base};
    // Each check takes the next number and its callback keeps it. If this one gets 5 and
    // closeSheets() raises checkRound_ to 6, its answer finds 5 != 6 and is dropped.
    const quint64 round = ++checkRound_;
    Q_EMIT changed();
    whenDone(sync_.checkBase(), this, [this, asked = *base, round](QFuture<std::expected<VectorStore, KnowledgeBaseFailure>> done) {
        if (done.isCanceled() || done.resultCount() == 0)
            return;
        const auto answer = done.result();
        // A later check, a disconnect or the window's closing took the place of this one.
        if (round != checkRound_ || !check_ || check_->kind != Check::Kind::checking || !(check_->base == asked))
            return;
        if (!answer)
            qCInfo(settingsLog, "The knowledge base's check failed");
        // Guards against a base that is gone by the time the answer comes: the check is then
        // cleared instead of being given a result.
        if (!saved()) {
            check_.reset();
        } else {
            check_->kind = answer ? Check::Kind::answered : Check::Kind::failed;
            check_->text = answer ? answer->title() : knowledgeBaseFailureText(answer.error());
        }
        Q_EMIT changed();
    });
}

// Reported only while copies are being removed; otherwise a problem the sync still holds is not
// shown.
QString KnowledgeBasePanePresenter::disconnectProblem() const
{
    const auto problem = sync_.disconnectProblem();
    if (!removingCopies() || !problem)
        return {};
    return *problem == KnowledgeBaseDisconnectProblem::keyNotRemoved ? QStringLiteral("keyNotRemoved")
                                                                     : QStringLiteral("removalsIncomplete");
}

bool KnowledgeBasePanePresenter::working() const
{
    return sync_.isWorking();
}

bool KnowledgeBasePanePresenter::removalsNotStored() const
{
    return sync_.removals().notStored();
}

// Removals that could not be stored show the section even when the list of entries is empty.
bool KnowledgeBasePanePresenter::showsRemovals() const
{
    return !sync_.removals().entries().isEmpty() || removalsNotStored();
}

// Lists every waiting removal, also those for bases other than the saved one. Those rows are named
// by the host of their address, since only the saved base has a label to show.
QVariantList KnowledgeBasePanePresenter::removals() const
{
    const auto base = saved();
    QVariantList rows;
    for (const KnowledgeBaseRemovals::Entry& entry : sync_.removals().entries()) {
        // base is dereferenced below only where this is true, which relies on isOn() being false
        // when no base is saved.
        const bool onBase = entry.isOn(base);
        const QString place = onBase ? base->label : hostOrAddress(entry.address);
        QString failure;
        // Failures are looked up only for the saved base's entries; rows of other bases keep an
        // empty text.
        if (onBase)
            if (const auto it = sync_.removalFailures().find(entry.id()); it != sync_.removalFailures().end())
                failure = knowledgeBaseFailureText(*it);
        rows.append(QVariantMap{
            {"id", entry.id()},
            {"title", entry.title},
            {"detail", localizedFormat(QStringLiteral("kb.removalDetail"), place, longDateText(entry.since, zone_))},
            {"address", entry.address},
            // The sync's own removals can only be retried, unless the base is being disconnected.
            {"canDrop", !onBase || base->removingCopies},
            {"failure", failure},
            {"otherBase", !onBase}});
    }
    return rows;
}

bool KnowledgeBasePanePresenter::removalsWait() const
{
    return sync_.hasPendingRemovals();
}

// Retrying concerns the saved base only. If the only entries belong to another base, the list
// shows but the retry button does not.
bool KnowledgeBasePanePresenter::showsRetry() const
{
    return !sync_.removals().entriesForBase(saved()).isEmpty();
}

bool KnowledgeBasePanePresenter::canRetry() const
{
    return !sync_.isWorking() && !sync_.hasPendingRemovals();
}

QString KnowledgeBasePanePresenter::disconnectTitle() const
{
    return localizedFormat(QStringLiteral("kb.disconnectTitle"), baseLabel());
}

QString KnowledgeBasePanePresenter::dropTitle() const
{
    // The title is read from the entry copied when the question was asked; without a question the
    // placeholder is filled with an empty string.
    return localizedFormat(QStringLiteral("kb.dropTitle"), dropping_ ? dropping_->title : QString());
}

QString KnowledgeBasePanePresenter::dropMessage() const
{
    return dropping_ ? localizedFormat(QStringLiteral("kb.dropMessage"), hostOrAddress(dropping_->address)) : QString();
}

// Runs once the question is answered. Inside this class the name hides QObject::disconnect(), so
// breaking a signal connection here needs the QObject:: prefix.
void KnowledgeBasePanePresenter::disconnect(bool removeCopies)
{
    // The question and the check are cleared before the sync is called, so getters read on one of
    // its signals during the call no longer show them.
    askingDisconnect_ = false;
    check_.reset();
    const auto result = sync_.disconnect(removeCopies);
    if (!result) {
        qCCritical(settingsLog, "The knowledge base's key was not removed from the Keychain: %s",
                   qUtf8Printable(logPrivate(errorLogText(result.error()))));
        disconnectFailed_ = true;
    } else {
        disconnectFailed_ = false;
        // Any result above 0 raises the unwritten notice, while 0 takes down one left from before.
        disconnectUnwritten_ = *result > 0;
    }
    Q_EMIT changed();
}

// At most one sheet exists: an open one is closed first, so every opening starts with an empty
// form. The sheet is a child of this object, which its sync callback captures.
void KnowledgeBasePanePresenter::openSheet()
{
    closeSheet();
    sheet_ = new KnowledgeBaseConnectSheet(settings_, connection_, keys_, [this] { sync_.startSync(); }, this);
    // Queued because the sheet emits done() from inside its own methods. Closing waits until
    // connectBase() or cancel() has returned to the event loop.
    connect(sheet_, &KnowledgeBaseConnectSheet::done, this, &KnowledgeBasePanePresenter::closeSheet, Qt::QueuedConnection);
    Q_EMIT connectSheetChanged();
}

// Resets all the passing state, so the pane starts clean when it is next opened. Raising
// checkRound_ disowns a check still under way even if a new one starts before its answer arrives.
void KnowledgeBasePanePresenter::closeSheets()
{
    closeSheet();
    ++checkRound_;
    check_.reset();
    askingDisconnect_ = false;
    disconnectFailed_ = false;
    disconnectUnwritten_ = false;
    dropping_.reset();
    Q_EMIT changed();
}

void KnowledgeBasePanePresenter::closeSheet()
{
    if (!sheet_)
        return;
    // Answers still under way reach only the closed sheet, which goes with them.
    sheet_->deleteLater();
    // Cleared before the signal, so whoever reads the sheet in response finds none and not the one
    // about to be deleted.
    sheet_ = nullptr;
    Q_EMIT connectSheetChanged();
}

// Dispatches on the action's text. Only "drop" uses the argument, the id of a removal; an unknown
// action does nothing.
void KnowledgeBasePanePresenter::act(const QString& action, const QString& argument)
{
    if (action == QLatin1String("openPrivacy")) {
        if (pane_)
            pane_->select(SettingsPaneSelection::Pane::privacy);
    } else if (action == QLatin1String("dismissBaseSetAside")) {
        // This branch and the next emit nothing themselves: the refresh comes through the
        // set-aside signals connected in the constructor.
        settings_.dismissKnowledgeBaseSetAside();
    } else if (action == QLatin1String("dismissRemovalsSetAside")) {
        sync_.removals().forgetSetAside();
    } else if (action == QLatin1String("dismissUnwritten")) {
        disconnectUnwritten_ = false;
        Q_EMIT changed();
    } else if (action == QLatin1String("connect")) {
        openSheet();
    } else if (action == QLatin1String("check")) {
        startCheck();
    } else if (action == QLatin1String("disconnect")) {
        // Only opens the question, and not while an earlier disconnect is still removing copies.
        // The disconnect itself comes with "disconnectRemove" or "disconnectLeave".
        if (saved() && !removingCopies()) {
            askingDisconnect_ = true;
            Q_EMIT changed();
        }
    } else if (action == QLatin1String("disconnectRemove") || action == QLatin1String("disconnectLeave")) {
        // Without an open question the answer is ignored. disconnect() closes the question, so a
        // second click does not run it again.
        if (askingDisconnect_)
            disconnect(action == QLatin1String("disconnectRemove"));
    } else if (action == QLatin1String("cancelDisconnect")) {
        askingDisconnect_ = false;
        Q_EMIT changed();
    } else if (action == QLatin1String("drop")) {
        for (const KnowledgeBaseRemovals::Entry& entry : sync_.removals().entries())
            if (entry.id() == argument) {
                // The entry is copied, so the question keeps its title and address even if the
                // list changes while it is open. An id no longer in the list opens no question.
                dropping_ = entry;
                Q_EMIT changed();
                return;
            }
    } else if (action == QLatin1String("confirmDrop")) {
        // Takes the entry and closes the question in one step, so a repeated confirmation finds
        // nothing to drop.
        if (const auto entry = std::exchange(dropping_, std::nullopt)) {
            sync_.dropRemoval(*entry);
            Q_EMIT changed();
        }
    } else if (action == QLatin1String("cancelDrop")) {
        dropping_.reset();
        Q_EMIT changed();
    } else if (action == QLatin1String("retry")) {
        // Checked again here because the sync may have started working after the pane last read
        // canRetry().
        if (!sync_.isWorking())
            sync_.retryRemovals();
    }
}

} // namespace vesmar
