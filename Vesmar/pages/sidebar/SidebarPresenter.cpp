#include "pages/sidebar/SidebarPresenter.h"

#include "pages/shared/WindowSelection.h"
#include "extracts/ExtractsQueue.h"
#include "finalpass/FinalTranscriptQueue.h"
#include "importing/RecordingsModel.h"
#include "meetings/MeetingLanguageMenu.h"
#include "meetings/MeetingSection.h"
#include "meetings/MeetingTitle.h"
#include "notifications/MeetingNotifier.h"
#include "pages/shared/SettingsPaneSelection.h"
#include "pages/shared/NoticeItems.h"
#include "settings/AppSettings.h"
#include "texts/Formats.h"
#include "texts/NotificationMessages.h"
#include "texts/RecordingMessages.h"
#include "texts/Texts.h"

#include <QFileInfo>

namespace vesmar {

namespace {

const QString kSeparator = QStringLiteral(" \u00B7 ");
const QString kMeetingPrefix = QStringLiteral("meeting:");

QVariantMap row(const QString& kind, const QString& key = {})
{
    return {{"kind", kind}, {"key", key}};
}

QVariantMap note(const QString& text)
{
    QVariantMap item = row(QStringLiteral("note"));
    item["text"] = text;
    return item;
}

struct Status {
    QString text;
    QString tint; // "orange", "accent" or "" (secondary)
};

std::optional<Status> finalPassStatus(const MeetingSummary& meeting, const std::optional<FinalPassState>& pass)
{
    if (meeting.state == MeetingSummary::State::interrupted)
        return Status{localizedText(QStringLiteral("row.interrupted")), QStringLiteral("orange")};
    if (!pass)
        return std::nullopt;
    if (const auto* running = std::get_if<FinalPassState::Running>(&pass->value)) {
        if (std::holds_alternative<FinalPassStage::AtServer>(running->stage.value))
            return Status{localizedText(QStringLiteral("row.finalAtServer")), QStringLiteral("accent")};
        // While the model loads, the words of the meeting's page: nothing is transcribed yet.
        const auto* transcribing = std::get_if<FinalPassStage::Transcribing>(&running->stage.value);
        if (!transcribing)
            return Status{localizedText(QStringLiteral("final.loading")), QStringLiteral("accent")};
        return Status{localizedFormat(QStringLiteral("row.transcribing"), percentText(transcribing->progress)),
                      QStringLiteral("accent")};
    }
    if (pass->is<FinalPassState::Failed>())
        return Status{localizedText(QStringLiteral("row.finalFailed")), QStringLiteral("orange")};
    if (pass->is<FinalPassState::Waiting>())
        return Status{localizedText(QStringLiteral("row.finalWaiting")), QString()};
    if (pass->is<FinalPassState::NeedsModel>())
        return Status{localizedText(QStringLiteral("row.finalNeedsModel")), QStringLiteral("orange")};
    if (pass->is<FinalPassState::NeedsConsent>())
        return Status{localizedText(QStringLiteral("row.finalNeedsConsent")), QStringLiteral("orange")};
    return std::nullopt;
}

// The final pass comes first: the extracts are written from its transcript.
std::optional<Status> meetingStatus(const MeetingSummary& meeting, const std::optional<FinalPassState>& pass,
                                    bool extractsLeft)
{
    if (auto status = finalPassStatus(meeting, pass))
        return status;
    if (extractsLeft)
        return Status{localizedText(QStringLiteral("row.extractsLeft")), QStringLiteral("orange")};
    return std::nullopt;
}

// The name an import shows while it runs: its clean title, else the file's name.
QString importName(const AudioImportRequest& request)
{
    if (const auto title = MeetingTitle::clean(request.title))
        return *title;
    return QFileInfo(request.source).fileName();
}

} // namespace

SidebarPresenter::SidebarPresenter(WindowSelection& window, Recorder& recorder, AppSettings& settings,
                                   MeetingLibrary& library, QTimeZone zone, Services services,
                                   PageEnvironment environment, QObject* parent)
    : QObject(parent)
    , window_(window)
    , recorder_(recorder)
    , settings_(settings)
    , library_(library)
    , zone_(std::move(zone))
    , services_(services)
    , environment_(std::move(environment))
    , rowModel_(new KeyedListModel(
          [](const QVariantMap& row) -> QString {
              const QString key = row.value("key").toString();
              return row.value("kind").toString() + QLatin1Char(':') + (key.isEmpty() ? row.value("text").toString() : key);
          },
          this))
{
    // Every change of the rows below reaches the list as row changes, never as a new list.
    connect(this, &SidebarPresenter::rowsChanged, this, [this] { rowModel_->setRows(rows()); });
    connect(&window_, &WindowSelection::selectionChanged, this, &SidebarPresenter::selectionChanged);
    // The window's list time moves with a new day and on coming to the front.
    connect(&window_, &WindowSelection::meetingsChanged, this, &SidebarPresenter::rowsChanged);
    connect(&recorder_, &Recorder::changed, this, &SidebarPresenter::rowsChanged);
    connect(&library_, &MeetingLibrary::contentsChanged, this, &SidebarPresenter::rowsChanged);
    connect(&library_, &MeetingLibrary::hasLoadedChanged, this, &SidebarPresenter::rowsChanged);
    connect(&settings_, &AppSettings::meetingsFolderChanged, this, &SidebarPresenter::rowsChanged);
    connect(&settings_, &AppSettings::offlineModeChanged, this, &SidebarPresenter::offlineChanged);
    if (services_.finals)
        connect(services_.finals, &FinalTranscriptQueue::passesChanged, this, &SidebarPresenter::rowsChanged);
    if (services_.extracts)
        connect(services_.extracts, &ExtractsQueue::passesChanged, this, &SidebarPresenter::rowsChanged);
    if (services_.importer) {
        connect(services_.importer, &AudioImporter::stateChanged, this, &SidebarPresenter::rowsChanged);
        connect(services_.importer, &AudioImporter::requestChanged, this, &SidebarPresenter::rowsChanged);
    }
    if (services_.recordings) {
        connect(services_.recordings, &RecordingsModel::spaceChanged, this, &SidebarPresenter::spaceChanged);
        connect(services_.recordings, &RecordingsModel::measureFailedChanged, this, &SidebarPresenter::spaceChanged);
        // What can be deleted changes with the work under way.
        connect(services_.recordings, &RecordingsModel::deletingChanged, this, &SidebarPresenter::rowsChanged);
    }
    if (services_.notifier)
        connect(services_.notifier, &MeetingNotifier::noticesChanged, this, &SidebarPresenter::readyNoticesChanged);
    rowModel_->setRows(rows());
}

QString SidebarPresenter::selection() const
{
    return window_.selectionKey();
}

void SidebarPresenter::select(const QString& key)
{
    // The tour's rows draw a fixed selection: clicks leave it.
    if (environment_.drawsOwnSelection || key.isEmpty())
        return;
    window_.selectKey(key);
}

QVariantList SidebarPresenter::rows() const
{
    QVariantList rows;
    if (isBusy(recorder_.phase())) {
        QVariantMap heading = row(QStringLiteral("heading"));
        heading["text"] = localizedText(QStringLiteral("sidebar.now"));
        rows.append(heading);
    }
    rows.append(recorderRow());
    rows.append(services_.importer ? importRow(services_.importer->state(), services_.importer->request())
                                   : importRow(AudioImportState{}, std::nullopt));
    appendMeetings(rows);
    return rows;
}

QVariantMap SidebarPresenter::recorderRow() const
{
    QVariantMap item = row(QStringLiteral("recorder"), QStringLiteral("recorder"));
    const RecorderPhase phase = recorder_.phase();
    const std::optional<SessionFacts> session = recorder_.session();
    const bool running = isBusy(phase) && session;
    item["running"] = running;
    if (!running) {
        item["title"] = localizedText(QStringLiteral("sidebar.newRecording"));
        return item;
    }
    const QString title = recorder_.title().trimmed();
    item["title"] = title.isEmpty() ? meetingName(std::nullopt, session->startedAt, zone_) : title;
    item["status"] = localizedText(phase == RecorderPhase::stopping ? QStringLiteral("row.saving") : QStringLiteral("row.recording"));
    item["elapsed"] = QString(kSeparator + recorder_.elapsedText());
    return item;
}

QVariantMap SidebarPresenter::importRow(const AudioImportState& state, const std::optional<AudioImportRequest>& request)
{
    QVariantMap item = row(QStringLiteral("importer"), QStringLiteral("importer"));
    const auto* running = std::get_if<AudioImportState::Running>(&state.value);
    item["running"] = running != nullptr;
    item["failed"] = std::holds_alternative<AudioImportState::Failed>(state.value);
    if (running) {
        item["title"] = request ? importName(*request) : localizedText(QStringLiteral("sidebar.import"));
        item["detail"] = importRowStageText(running->stage);
    } else {
        item["title"] = localizedText(QStringLiteral("sidebar.import"));
        item["detail"] = item["failed"].toBool() ? localizedText(QStringLiteral("sidebar.importFailed")) : QString();
    }
    return item;
}

QVariantMap SidebarPresenter::meetingRow(const MeetingSummary& meeting, const std::optional<FinalPassState>& pass,
                                         bool showsTime, const QTimeZone& zone, bool extractsLeft)
{
    QVariantMap item = row(QStringLiteral("meeting"), kMeetingPrefix + meeting.files.stem());
    item["stem"] = meeting.files.stem();
    item["title"] = meetingName(meeting.title, meeting.startedAt, zone);

    const std::optional<Status> status = meetingStatus(meeting, pass, extractsLeft);
    QStringList facts;
    if (meeting.title)
        facts.append(showsTime ? timeText(meeting.startedAt, zone) : dayMonthText(meeting.startedAt, zone));
    else
        facts.append(localizedText(QStringLiteral("row.untitled")));
    if (meeting.duration)
        facts.append(lengthText(*meeting.duration));
    switch (meeting.state) {
    case MeetingSummary::State::finished:
    // Shown once the recorder row no longer stands for it: saved, its JSON not read yet.
    case MeetingSummary::State::recording:
        if (!status && meeting.language)
            facts.append(languageNameText(*meeting.language));
        break;
    case MeetingSummary::State::interrupted: break;
    case MeetingSummary::State::incomplete: facts.append(localizedText(QStringLiteral("row.incomplete"))); break;
    }
    if (!meeting.audio)
        facts.append(localizedText(QStringLiteral("row.noAudio")));
    item["facts"] = facts.join(kSeparator);
    item["status"] = status ? QString(kSeparator + status->text) : QString();
    // The same on a line of its own, where the facts leave no room for it.
    item["statusText"] = status ? status->text : QString();
    item["statusTint"] = status ? status->tint : QString();
    item["offMac"] = meeting.madeOffMac ? QString(kSeparator + localizedText(QStringLiteral("row.offMac"))) : QString();
    // The row's second line is cut to the sidebar's width: the help text has it whole.
    item["help"] = QString(meeting.files.stem() + QLatin1Char('\n') + item["facts"].toString() + item["status"].toString()
                           + item["offMac"].toString());
    return item;
}

void SidebarPresenter::appendMeetings(QVariantList& rows) const
{
    const MeetingFolderContents& contents = library_.contents();
    if (std::holds_alternative<MeetingFolderContents::NotCreated>(contents.value)) {
        rows.append(note(localizedText(QStringLiteral("sidebar.empty"))));
        return;
    }
    if (std::holds_alternative<MeetingFolderContents::Unreachable>(contents.value)) {
        QVariantMap item = row(QStringLiteral("unreachable"));
        item["text"] = localizedText(QStringLiteral("sidebar.unreachable"));
        item["path"] = settings_.displayPath(settings_.meetingsFolder());
        rows.append(item);
        return;
    }
    QList<MeetingSummary> meetings = contents.meetings();
    // The meeting being recorded stands in the recorder row.
    if (isBusy(recorder_.phase()) && recorder_.session())
        meetings.removeIf([this](const MeetingSummary& meeting) { return recorder_.isRecording(meeting.files); });
    if (meetings.isEmpty()) {
        if (library_.hasLoaded())
            rows.append(note(localizedText(QStringLiteral("sidebar.empty"))));
        return;
    }
    const QDateTime now = window_.listTime();
    for (const MeetingSection& section : MeetingSection::group(meetings, now, zone_)) {
        QVariantMap heading = row(QStringLiteral("heading"));
        heading["text"] = dayHeaderText(section.kind, now, zone_);
        rows.append(heading);
        const bool showsTime = section.kind.kind != MeetingSection::Kind::Case::month;
        for (const MeetingSummary& meeting : section.meetings) {
            std::optional<FinalPassState> pass;
            if (services_.finals)
                if (const auto listed = services_.finals->pass(meeting.files))
                    pass = listed->state;
            const bool extractsLeft = services_.extracts && services_.extracts->isInterrupted(meeting.files);
            rows.append(meetingRow(meeting, pass, showsTime, zone_, extractsLeft));
        }
    }
}

bool SidebarPresenter::canDelete(const QString& stem) const
{
    return window_.canDelete(stem);
}

void SidebarPresenter::askToDelete(const QString& stem)
{
    window_.askToDelete(stem);
}

QVariantList SidebarPresenter::readyNotices() const
{
    QVariantList items;
    if (!services_.notifier)
        return items;
    const QList<ReadyNotice>& notices = services_.notifier->notices();
    for (auto notice = notices.crbegin(); notice != notices.crend(); ++notice) {
        const QString id = notice->id();
        items.append(NoticeItems::notice(
            QStringLiteral("checkmark.circle"), QStringLiteral("green"),
            {NoticeItems::text(readyNoticeText(notice->notification, zone_)),
             NoticeItems::buttons({NoticeItems::button(localizedText(QStringLiteral("notify.notice.open")), QStringLiteral("open"), true, id),
                                   NoticeItems::button(localizedText(QStringLiteral("notify.notice.dismiss")), QStringLiteral("dismiss"), true, id)})}));
    }
    return items;
}

void SidebarPresenter::actOnNotice(const QString& action, const QString& id)
{
    if (!services_.notifier)
        return;
    for (const ReadyNotice& notice : services_.notifier->notices()) {
        if (notice.id() != id)
            continue;
        const MeetingNotification notification = notice.notification;
        if (action == QLatin1String("open"))
            services_.notifier->openFromNotification(notification.meeting.files, notification.place());
        else if (action == QLatin1String("dismiss"))
            services_.notifier->dismissNotices(notification.meeting.files);
        return;
    }
}

QString SidebarPresenter::spaceHeadline() const
{
    const RecordingsModel* recordings = services_.recordings;
    const bool failed = recordings && recordings->measureFailed();
    const bool measured = recordings && recordings->space();
    if (failed && !measured)
        return localizedText(QStringLiteral("space.footUnmeasured"));
    const QString total = byteCountText(measured ? recordings->space()->totalAudioBytes() : 0);
    return localizedFormat(failed ? QStringLiteral("space.footStale") : QStringLiteral("space.foot"), total);
}

void SidebarPresenter::openSpace()
{
    window_.selectKey(QStringLiteral("recordings"));
}

bool SidebarPresenter::offline() const
{
    return settings_.offlineMode();
}

QString SidebarPresenter::offlineSymbol() const
{
    return offline() ? QStringLiteral("lock") : QStringLiteral("lock.open");
}

QString SidebarPresenter::offlineTitle() const
{
    return localizedText(offline() ? QStringLiteral("offline.footOn") : QStringLiteral("offline.footOff"));
}

QString SidebarPresenter::offlineDetail() const
{
    return localizedText(offline() ? QStringLiteral("offline.footOnDetail") : QStringLiteral("offline.footOffDetail"));
}

void SidebarPresenter::openPrivacy()
{
    if (environment_.settingsPane)
        environment_.settingsPane->select(SettingsPaneSelection::Pane::privacy);
    if (environment_.openSettings)
        environment_.openSettings();
    else
        Q_EMIT openSettingsRequested();
}

} // namespace vesmar
