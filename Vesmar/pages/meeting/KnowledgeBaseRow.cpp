#include "pages/meeting/KnowledgeBaseRow.h"

#include "pages/shared/SettingsPaneSelection.h"
#include "settings/AppSettings.h"
#include "texts/ModelMessages.h"
#include "texts/Texts.h"

namespace vesmar {

using State = KnowledgeBaseSync::State;

namespace {
const QString noCopySymbol = QStringLiteral("books.vertical");
}

KnowledgeBaseRow::KnowledgeBaseRow(Services services, MeetingSummary meeting, QObject* parent)
    : QObject(parent)
    , services_(std::move(services))
    , meeting_(std::move(meeting))
{
    connect(&services_.sync, &KnowledgeBaseSync::statesChanged, this, &KnowledgeBaseRow::changed);
    connect(&services_.settings, &AppSettings::knowledgeBaseChanged, this, &KnowledgeBaseRow::changed);
    // A wanted copy no sync handled yet waits for offline mode only while it is on.
    connect(&services_.settings, &AppSettings::offlineModeChanged, this, &KnowledgeBaseRow::changed);
    if (services_.settingsPane)
        connect(services_.settingsPane, &QObject::destroyed, this, [this] {
            services_.settingsPane = nullptr;
            Q_EMIT changed();
        });
}

bool KnowledgeBaseRow::baseUsable() const
{
    const auto base = services_.settings.knowledgeBase();
    return base && !base->removingCopies;
}

State KnowledgeBaseRow::shownState() const
{
    if (set_ == false)
        return State{State::Simple::notInBase};
    const auto& record = meeting_.knowledgeBase;
    if (set_ == true && (!record || !record->wanted)) {
        // What the sync will report once the new record is read back.
        KnowledgeBaseCopy provisional;
        provisional.wanted = true;
        if (const auto base = services_.settings.knowledgeBase()) {
            provisional.address = base->addressText();
            provisional.storeID = base->storeID;
        }
        return services_.sync.state(meeting_.files, provisional);
    }
    return services_.sync.state(meeting_.files, record);
}

bool KnowledgeBaseRow::switchOn() const
{
    const State state = shownState();
    return !state.is(State::Simple::notInBase) && !std::holds_alternative<State::CopyLeft>(state.value);
}

bool KnowledgeBaseRow::switchEnabled() const
{
    return baseUsable();
}

KnowledgeBaseRow::Label KnowledgeBaseRow::label() const
{
    const QString orange = QStringLiteral("orange"), secondary = QStringLiteral("secondary");
    if (failure_)
        return {knowledgeBaseFailureText(*failure_), QStringLiteral("exclamationmark.triangle"), orange};
    const State state = shownState();
    if (!baseUsable()) {
        if (std::holds_alternative<State::CopyLeft>(state.value))
            return {knowledgeBaseStateText(state, services_.zone), QStringLiteral("info.circle"), secondary};
        if (services_.settings.knowledgeBase())
            return {localizedText("kb.pageDisconnecting"), QStringLiteral("hourglass"), secondary};
        return {localizedText("kb.pageNoBase"), noCopySymbol, secondary};
    }
    const QString text = knowledgeBaseStateText(state, services_.zone);
    if (std::holds_alternative<State::InBase>(state.value))
        return {text, QStringLiteral("checkmark.circle"), QStringLiteral("green")};
    if (state.isFailed())
        return {text, QStringLiteral("exclamationmark.triangle"), orange};
    if (std::holds_alternative<State::CopyLeft>(state.value))
        return {text, QStringLiteral("info.circle"), secondary};
    switch (std::get<State::Simple>(state.value)) {
    case State::Simple::notInBase: return {text, noCopySymbol, secondary};
    case State::Simple::waitingForTranscript: return {text, QStringLiteral("clock"), secondary};
    case State::Simple::waitingForOfflineMode: return {text, QStringLiteral("lock"), secondary};
    case State::Simple::sending:
    case State::Simple::indexing: return {text, QStringLiteral("arrow.up.circle"), secondary};
    case State::Simple::notCurrent: return {text, QStringLiteral("arrow.triangle.2.circlepath"), secondary};
    }
    return {text, QString(), secondary};
}

QString KnowledgeBaseRow::text() const
{
    return label().text;
}

QString KnowledgeBaseRow::symbol() const
{
    return label().symbol;
}

QString KnowledgeBaseRow::tint() const
{
    return label().tint;
}

bool KnowledgeBaseRow::showsRetry() const
{
    return !failure_ && baseUsable() && shownState().isFailed();
}

bool KnowledgeBaseRow::showsLink() const
{
    return !services_.settings.knowledgeBase() && services_.settingsPane;
}

void KnowledgeBaseRow::setMeeting(const MeetingSummary& meeting)
{
    const bool recordChanged = meeting.knowledgeBase != meeting_.knowledgeBase;
    meeting_ = meeting;
    if (recordChanged)
        set_.reset();
    Q_EMIT changed();
}

void KnowledgeBaseRow::setSwitch(bool on)
{
    failure_.reset();
    const auto done = services_.sync.setWanted(on, meeting_.files);
    if (done) {
        set_ = on;
        Q_EMIT changed();
        if (services_.onChanged)
            services_.onChanged();
        return;
    }
    failure_ = done.error();
    Q_EMIT changed();
}

void KnowledgeBaseRow::retry()
{
    services_.sync.retryMeeting(meeting_.files);
}

void KnowledgeBaseRow::openSettings()
{
    if (!showsLink())
        return;
    services_.settingsPane->select(SettingsPaneSelection::Pane::knowledgeBase);
    if (services_.openSettings)
        services_.openSettings();
    else
        Q_EMIT openSettingsRequested();
}

} // namespace vesmar
