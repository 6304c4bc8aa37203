/*
 * Turns the general settings into picker entries, texts and notices, and writes the user's choices
 * back to the settings. Changes in the settings, the recorder and the notifier all reach the page
 * through the one signal changed(), after which it reads the values again. The notes about a
 * failed action or a missing folder are the pane's own state: they arise from act() and are
 * cleared by hidden(). Moving to another folder is held back while a recording or an import runs.
 * shown() and hidden() enclose each showing, and becameActive() refreshes the notification
 * permission only between the two.
 */
#include "pages/settings/GeneralPanePresenter.h"

#include "pages/shared/Recorder.h"
#include "meetings/MeetingsFolder.h"
#include "notifications/MeetingNotifier.h"
#include "pages/shared/NoticeItems.h"
#include "settings/AppSettings.h"
#include "texts/Formats.h"
#include "texts/SpaceMessages.h"
#include "texts/Texts.h"

#include <QFileInfo>
#include <QPointer>

#include <utility>

namespace vesmar {

namespace {

QVariantMap entry(const QString& text, const QString& value)
{
    return {{"text", text}, {"value", value}};
}

} // namespace

GeneralPanePresenter::GeneralPanePresenter(AppSettings& settings, Recorder& recorder, MeetingNotifier* notifier,
                                           RememberedVoices* voices, InterfaceLanguage systemLanguage,
                                           Services services, QObject* parent)
    : QObject(parent)
    , settings_(settings)
    , recorder_(recorder)
    , notifier_(notifier)
    , systemLanguage_(systemLanguage)
    , services_(std::move(services))
    , thisIsMe_(new ThisIsMeSection(settings, voices, this))
{
    // The loop works because these signals share one member pointer type; a signal with other
    // parameters needs its own connect.
    for (auto signal : {&AppSettings::interfaceLanguageChanged, &AppSettings::liveTextDirectionChanged,
                        &AppSettings::compressAfterFinalChanged, &AppSettings::meetingsFolderChanged,
                        &AppSettings::previousMeetingsFolderChanged, &AppSettings::notifyRecordingEndedChanged,
                        &AppSettings::notifyTranscriptReadyChanged, &AppSettings::notifyExtractsReadyChanged})
        connect(&settings_, signal, this, &GeneralPanePresenter::changed);
    connect(&recorder_, &Recorder::phaseChanged, this, &GeneralPanePresenter::changed);
    // The notifier may be null; the pane then works without a permission notice.
    if (notifier_)
        connect(notifier_, &MeetingNotifier::permissionChanged, this, &GeneralPanePresenter::changed);
}

// The first entry shows the name of the system's language but carries the value "system", so
// picking it stores that choice and not the language itself.
QVariantList GeneralPanePresenter::languageEntries() const
{
    // The languages' own names, the same in either interface language.
    return {entry(interfaceLanguageName(systemLanguage_), rawValue(InterfaceLanguageChoice::system)),
            entry(QStringLiteral("Polski"), rawValue(InterfaceLanguageChoice::pl)),
            entry(QStringLiteral("English"), rawValue(InterfaceLanguageChoice::en))};
}

QString GeneralPanePresenter::interfaceLanguage() const
{
    return rawValue(settings_.interfaceLanguage());
}

// A value that names no choice is ignored and the stored one stays.
void GeneralPanePresenter::setInterfaceLanguage(const QString& value)
{
    // Takes effect at the next start; the note under the picker says so.
    if (const auto choice = interfaceLanguageChoiceFromRaw(value))
        settings_.setInterfaceLanguage(*choice);
}

QVariantList GeneralPanePresenter::liveTextEntries() const
{
    QVariantList entries;
    for (LiveTextDirection direction : {LiveTextDirection::newestAtBottom, LiveTextDirection::newestAtTop})
        entries.append(entry(liveTextDirectionName(direction), rawValue(direction)));
    return entries;
}

QString GeneralPanePresenter::liveText() const
{
    return rawValue(settings_.liveTextDirection());
}

void GeneralPanePresenter::setLiveText(const QString& value)
{
    if (const auto direction = liveTextDirection(value))
        settings_.setLiveTextDirection(*direction);
}

bool GeneralPanePresenter::compress() const
{
    return settings_.compressAfterFinal();
}

void GeneralPanePresenter::setCompress(bool on)
{
    settings_.setCompressAfterFinal(on);
}

QString GeneralPanePresenter::folderPath() const
{
    return settings_.displayPath(settings_.meetingsFolder());
}

bool GeneralPanePresenter::importing() const
{
    // When no import check is supplied, no import counts as running.
    return services_.importRunning && services_.importRunning();
}

// Guards every change of the meetings folder: it disables the button for the old folder and is
// tested again in act().
bool GeneralPanePresenter::busy() const
{
    return isBusy(recorder_.phase()) || importing();
}

// The notices come in a fixed order: the previous folder, the kind of place the current one is in,
// the missing folder, then a failed reveal. Several can show at once.
QVariantList GeneralPanePresenter::folderNotices() const
{
    using namespace NoticeItems;
    QVariantList notices;
    // Shown as long as the settings remember a previous folder. Going back to it has to wait while
    // busy, but showing it changes nothing and stays possible.
    if (const auto previous = settings_.previousMeetingsFolder())
        notices.append(notice(
            QStringLiteral("info.circle"), QStringLiteral("orange"),
            {text(localizedFormat(QStringLiteral("settings.meetingsFolder.stayIn"), pathText(settings_.displayPath(*previous))), true),
             text(localizedText(QStringLiteral("settings.meetingsFolder.nothingMoved"))),
             buttons({button(localizedText(QStringLiteral("settings.meetingsFolder.useOld")), QStringLiteral("useOld"),
                             !busy()),
                      button(localizedText(QStringLiteral("settings.meetingsFolder.showOld")), QStringLiteral("showOld"))})}));
    // The location holds one kind at a time, so at most one of these two notices appears; other
    // kinds add none.
    const FolderLocation location = settings_.meetingsFolderLocation();
    if (std::holds_alternative<FolderLocation::ExternalDisk>(location.value))
        notices.append(notice(QStringLiteral("externaldrive"), QStringLiteral("secondary"),
                              {text(localizedText(QStringLiteral("settings.meetingsFolder.externalDisk")))}));
    else if (const auto* synced = std::get_if<FolderLocation::Synced>(&location.value))
        notices.append(notice(QStringLiteral("icloud"), QStringLiteral("secondary"),
                              {text(localizedFormat(QStringLiteral("settings.meetingsFolder.synced"), synced->service))}));
    // Set by the action "showFolder", so a missing folder is not mentioned until the user asks to
    // see it.
    if (missingFolder_)
        notices.append(notice(QStringLiteral("info.circle"), QStringLiteral("secondary"),
                              {text(localizedText(*missingFolder_ == MissingFolder::notMadeYet
                                                      ? QStringLiteral("settings.meetingsFolder.notMadeYet")
                                                      : QStringLiteral("settings.meetingsFolder.notFound")))}));
    if (revealFailed_)
        notices.append(revealFailedNotice());
    return notices;
}

bool GeneralPanePresenter::notifyRecordingEnded() const
{
    return settings_.notifyRecordingEnded();
}

bool GeneralPanePresenter::notifyTranscriptReady() const
{
    return settings_.notifyTranscriptReady();
}

bool GeneralPanePresenter::notifyExtractsReady() const
{
    return settings_.notifyExtractsReady();
}

// A name other than these three changes nothing.
void GeneralPanePresenter::setNotify(const QString& which, bool on)
{
    if (which == QLatin1String("recordingEnded"))
        settings_.setNotifyRecordingEnded(on);
    else if (which == QLatin1String("transcriptReady"))
        settings_.setNotifyTranscriptReady(on);
    else if (which == QLatin1String("extractsReady"))
        settings_.setNotifyExtractsReady(on);
}

QVariantMap GeneralPanePresenter::permissionNotice() const
{
    using namespace NoticeItems;
    // An empty map means no notice. That is also the answer while the permission is not known.
    if (!notifier_ || !notifier_->permission())
        return {};
    const NotificationPermission permission = *notifier_->permission();
    // Being allowed is not enough: with alerts switched off, notifications stay as unseen as when
    // denied. Kinds other than denied and allowed give no notice.
    const bool hidden = permission.kind == NotificationPermission::Kind::denied
        || (permission.kind == NotificationPermission::Kind::allowed && !permission.showsAlerts);
    if (!hidden)
        return {};
    QVariantList items{text(localizedText(QStringLiteral("notify.settings.denied")))};
    // Without a way to open the system's settings a button could do nothing, so a text tells where
    // to find them instead.
    if (services_.openNotificationSettings)
        items.append(buttons({button(localizedText(QStringLiteral("notify.settings.open")),
                                     QStringLiteral("openNotificationSettings"))}));
    else
        items.append(text(localizedText(QStringLiteral("notify.settings.where")), false, true));
    // Appears after the button above was tried and the settings did not open.
    if (settingsOpenFailed_)
        items.append(text(localizedText(QStringLiteral("settings.openFailed")), false, false, false, QStringLiteral("orange")));
    return notice(QStringLiteral("bell.slash"), QStringLiteral("orange"), items);
}

void GeneralPanePresenter::act(const QString& action, const QString&)
{
    // Shared by both show actions. A folder that is gone cannot be revealed, so the nearest
    // existing one stands in for it.
    const auto reveal = [this](const QString& folder) {
        revealNotingFailure(services_.revealFiles, {MeetingsFolder::nearestExisting(folder)}, this, revealFailed_,
                            [this] { Q_EMIT changed(); });
    };
    if (action == QLatin1String("showFolder")) {
        // The folder above a missing one is what shows: say why.
        const MeetingsFolder folder = settings_.currentMeetingsFolder();
        // Stays empty when the folder exists, which also removes a note left by an earlier try.
        std::optional<MissingFolder> missing;
        if (!QFileInfo(folder.url).isDir())
            missing = folder.createsWhenMissing ? MissingFolder::notMadeYet : MissingFolder::notFound;
        // Stores the new state and signals only if it differs. A second try on a folder that is
        // still not found changes nothing, while going from not found to existing does.
        if (std::exchange(missingFolder_, missing) != missing)
            Q_EMIT changed();
        reveal(settings_.meetingsFolder());
    } else if (action == QLatin1String("showOld")) {
        // The missing-folder note is left alone here, since it speaks of the current folder.
        if (const auto previous = settings_.previousMeetingsFolder())
            reveal(*previous);
    } else if (action == QLatin1String("changeFolder")) {
        // Asked again at the moment of the action, because a recording or an import may have begun
        // since the page last read busy().
        if (!busy() && services_.changeFolder)
            services_.changeFolder();
    } else if (action == QLatin1String("useOld")) {
        if (const auto previous = settings_.previousMeetingsFolder(); previous && !busy() && services_.useFolder)
            services_.useFolder(*previous);
    } else if (action == QLatin1String("openNotificationSettings")) {
        if (services_.openNotificationSettings) {
            // The service returns true when the settings opened, so a later success takes the
            // failure note away.
            const bool failed = !services_.openNotificationSettings();
            if (std::exchange(settingsOpenFailed_, failed) != failed)
                Q_EMIT changed();
        }
    }
}

void GeneralPanePresenter::shown()
{
    shown_ = true;
    // The permission can change in the system's settings while the pane is away, so each showing
    // asks for it anew.
    if (notifier_)
        notifier_->refreshPermission();
    thisIsMe_->shown();
}

void GeneralPanePresenter::hidden()
{
    shown_ = false;
    // The single | is deliberate: with || the first true value would end the evaluation and leave
    // the later notes set. After a failed reveal, for example, a missing-folder note would survive
    // into the next showing. All three are cleared and at most one signal follows.
    if (std::exchange(revealFailed_, false) | std::exchange(settingsOpenFailed_, false)
        | std::exchange(missingFolder_, std::nullopt).has_value())
        Q_EMIT changed();
    thisIsMe_->hidden();
}

void GeneralPanePresenter::becameActive()
{
    // Catches a permission changed in the system's settings while the user was in another
    // application. A pane that is not shown can skip this, as shown() refreshes it anyway.
    if (shown_ && notifier_)
        notifier_->refreshPermission();
}

} // namespace vesmar
