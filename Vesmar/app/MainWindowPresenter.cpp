#include "app/MainWindowPresenter.h"

#include "meetings/MeetingTitle.h"

#include "texts/Formats.h"
#include "texts/RecordingMessages.h"
#include "texts/Texts.h"
#include "meetings/MeetingLibrary.h"
#include "settings/AppSettings.h"
#include "extracts/ExtractsQueue.h"
#include "finalpass/FinalTranscriptQueue.h"
#include "meetings/MeetingTitleEditor.h"
#include "notifications/MeetingNotifier.h"
#include "texts/NotificationMessages.h"
#include "base/Tasks.h"
#include "pages/shared/NoticeItems.h"
#include "importing/AudioImporter.h"
#include "importing/RecordingsModel.h"

#include <QLocale>
#include <QPointer>
#include <QVariantMap>

#include <utility>

namespace vesmar {

namespace {
const QString kProduct = QStringLiteral("Vesmar");
const QString kMeetingPrefix = QStringLiteral("meeting:");

} // namespace

MainWindowPresenter::MainWindowPresenter(Recorder& recorder, AppSettings& settings, MeetingLibrary& library,
                                         const Clock& clock, QTimeZone zone, Services services, QObject* parent)
    : WindowSelection(parent)
    , recorder_(recorder)
    , settings_(settings)
    , library_(library)
    , clock_(clock)
    , zone_(std::move(zone))
    , services_(std::move(services))
    , lastPhase_(recorder.phase())
    , listTime_(clock.now())
{
    wasBusy_ = isBusy(lastPhase_);
    connect(&recorder_, &Recorder::changed, this, [this] {
        if (recorder_.phase() != lastPhase_)
            recorderPhaseChanged();
        Q_EMIT recorderChanged();
        Q_EMIT sheetsChanged();
    });
    connect(&recorder_, &Recorder::meetingFilesChangedChanged, this, &MainWindowPresenter::reload);
    connect(&library_, &MeetingLibrary::contentsChanged, this, [this] {
        measure();
        Q_EMIT meetingsChanged();
        Q_EMIT pageChanged();
        Q_EMIT selectionChanged();
    });
    connect(&library_, &MeetingLibrary::hasLoadedChanged, this, &MainWindowPresenter::pageChanged);
    connect(&settings_, &AppSettings::meetingsFolderChanged, this, &MainWindowPresenter::reload);
    if (services_.finals)
        connect(services_.finals, &FinalTranscriptQueue::completedChanged, this, &MainWindowPresenter::reload);
    if (ExtractsQueue* extracts = services_.extracts) {
        connect(extracts, &ExtractsQueue::completedChanged, this, &MainWindowPresenter::reload);
        connect(extracts, &ExtractsQueue::titlesGivenChanged, this, &MainWindowPresenter::reload);
        // Passes waiting for a model take the newly chosen one for their language.
        connect(&settings_, &AppSettings::modelChoicesChanged, this, [this, extracts] {
            extracts->useChosenModels([this](TranscriptLanguage language) {
                return settings_.chosenModel(ModelRole::extracts, language);
            });
        });
    }
    if (AudioImporter* importer = services_.importer)
        connect(importer, &AudioImporter::stateChanged, this, [this, importer] {
            if (std::holds_alternative<AudioImportState::Done>(importer->state().value))
                reload();
        });
    if (services_.titles)
        connect(services_.titles, &MeetingTitleEditor::changesChanged, this, &MainWindowPresenter::titlesChanged);
    if (services_.notifier) {
        connect(services_.notifier, &MeetingNotifier::openRequestChanged, this, &MainWindowPresenter::openRequested);
    }

    if (RecordingsModel* recordings = services_.recordings) {
        connect(recordings, &RecordingsModel::changesChanged, this, &MainWindowPresenter::recordingsChanged);
        connect(recordings, &RecordingsModel::deletionOutcomeChanged, this, &MainWindowPresenter::deletionEnded);
    }

    dayTimer_.setSingleShot(true);
    connect(&dayTimer_, &QTimer::timeout, this, &MainWindowPresenter::dayChanged);
    armDayTimer();

    spaceTimer_.setInterval(services_.spaceFollowInterval);
    connect(&spaceTimer_, &QTimer::timeout, this, [this] {
        if (services_.recordings)
            services_.recordings->refresh(library_.meetings());
    });
    followRecordingSpace();
}

void MainWindowPresenter::followRecordingSpace()
{
    // The list does not change while a recording grows, so nothing else measures it again.
    const bool follows = services_.recordings && recorder_.phase() == RecorderPhase::recording;
    if (follows && !spaceTimer_.isActive())
        spaceTimer_.start();
    else if (!follows)
        spaceTimer_.stop();
}

void MainWindowPresenter::recorderPhaseChanged()
{
    const RecorderPhase phase = recorder_.phase();
    lastPhase_ = phase;
    followRecordingSpace();
    // A recording that begins to start brings the recorder page forward, whatever was shown.
    if (phase == RecorderPhase::starting)
        select(SidebarItem{});
    reload();
    const bool busy = isBusy(phase);
    // Extracts passes held back by the recording go on once it ended.
    if (wasBusy_ && !busy && services_.extracts)
        services_.extracts->retryWaitingPasses();
    wasBusy_ = busy;
}

void MainWindowPresenter::reload()
{
    library_.reload();
}

void MainWindowPresenter::shown()
{
    reload();
    measured_.reset();
    measure();
    openRequested();
    offerOllama();
}

void MainWindowPresenter::watchFirstFrame(QQuickWindow* window)
{
    if (!window)
        return;
    // Queued: a window that renders on a thread of its own says so from there.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(window, &QQuickWindow::frameSwapped, this, [this, connection] {
        disconnect(*connection);
        firstFrameShown();
    }, Qt::QueuedConnection);
}

void MainWindowPresenter::firstFrameShown()
{
    if (!std::exchange(firstFrameShown_, true))
        Q_EMIT firstFrameWasShown();
}

void MainWindowPresenter::titlesChanged()
{
    // After the list shows the new name, the selected meeting follows it there.
    whenDone(library_.reload(), this, [this](QFuture<void>) {
        const auto& move = services_.titles->lastMove();
        if (move && selection_ && selection_->kind == SidebarItem::Kind::meeting && selection_->stem == move->from.stem()) {
            const SidebarItem moved{SidebarItem::Kind::meeting, move->to.stem()};
            // Still the same page: a deletion notice shown on it stays.
            if (deletionShownOn_ == selection_)
                deletionShownOn_ = moved;
            select(moved);
        }
    });
}

void MainWindowPresenter::openRequested()
{
    if (!services_.notifier || !services_.notifier->openRequest())
        return;
    const MeetingOpenRequest request = *services_.notifier->openRequest();
    pageRequest_ = request;
    Q_EMIT pageRequestChanged();
    select(SidebarItem{SidebarItem::Kind::meeting, request.files.stem()});
    services_.notifier->openRequestHandled(request.id);
    // A meeting the list does not hold yet gets listed.
    reload();
}

QString MainWindowPresenter::pageRequestPlace() const
{
    if (!pageRequest_ || !selection_ || selection_->kind != SidebarItem::Kind::meeting
        || selection_->stem != pageRequest_->files.stem())
        return {};
    return rawValue(pageRequest_->place);
}

void MainWindowPresenter::offerOllama()
{
    if (!services_.ollama || !settings_.offersOllama())
        return;
    whenDone(services_.ollama->detect(), this, [this](QFuture<OllamaDetection> future) {
        if (future.resultCount() == 0)
            return;
        const OllamaDetection detection = future.result();
        if (std::holds_alternative<OllamaDetection::NotFound>(detection.value) || !settings_.offersOllama())
            return;
        ollamaFound_ = detection;
        ollamaOffer_ = new OllamaOfferSheet(settings_, *services_.ollama, services_.extracts,
                                            {.onDecline = [this] { declineOllama(); },
                                             .onCancel = [this] { closeOllamaOffer(); },
                                             .onDone = [this] { closeOllamaOffer(); }},
                                            {.detection = detection}, {}, this);
        Q_EMIT sheetsChanged();
    });
}

bool MainWindowPresenter::showingOllamaOffer() const
{
    return ollamaFound_ && !showingConsent_ && recorder_.interrupted().isEmpty();
}

bool MainWindowPresenter::ollamaNotRunning() const
{
    return ollamaFound_ && std::holds_alternative<OllamaDetection::NotRunning>(ollamaFound_->value);
}

void MainWindowPresenter::declineOllama()
{
    settings_.answerOllamaOffer();
    closeOllamaOffer();
}

void MainWindowPresenter::closeOllamaOffer()
{
    if (!ollamaFound_)
        return;
    ollamaFound_.reset();
    // Called from the sheet's own action: it goes once that returns.
    if (ollamaOffer_)
        std::exchange(ollamaOffer_, nullptr)->deleteLater();
    Q_EMIT sheetsChanged();
}

void MainWindowPresenter::becameActive()
{
    recorder_.refreshDevices();
    listTime_ = clock_.now();
    Q_EMIT meetingsChanged();
    reload();
}

void MainWindowPresenter::dayChanged()
{
    listTime_ = clock_.now();
    Q_EMIT meetingsChanged();
    armDayTimer();
}

void MainWindowPresenter::armDayTimer()
{
    // To the next local midnight; after a sleep the timer fires late and re-arms itself.
    const QDateTime now = clock_.now().toTimeZone(zone_);
    const QDateTime midnight(now.date().addDays(1), QTime(0, 0), zone_);
    dayTimer_.start(std::chrono::milliseconds(std::max<qint64>(1000, now.msecsTo(midnight) + 1000)));
}

void MainWindowPresenter::select(std::optional<SidebarItem> item)
{
    if (item == selection_)
        return;
    selection_ = std::move(item);
    const bool onMeeting = selection_ && selection_->kind == SidebarItem::Kind::meeting;
    if (pageRequest_ && !(onMeeting && selection_->stem == pageRequest_->files.stem())) {
        pageRequest_.reset();
        Q_EMIT pageRequestChanged();
    }
    if (onMeeting && services_.notifier)
        services_.notifier->dismissNoticesForStem(selection_->stem);
    // A deletion's notice belongs to the page it showed on: another page goes without it.
    if (showingDeletionNotice() && selection_ != deletionShownOn_) {
        dismissedDeletion_ = services_.recordings->deletionOutcome()->id;
        Q_EMIT deletionNoticeChanged();
    }
    Q_EMIT selectionChanged();
    Q_EMIT pageChanged();
    Q_EMIT pageRequestChanged();
}

QString MainWindowPresenter::selectionKey() const
{
    if (!selection_)
        return {};
    switch (selection_->kind) {
    case SidebarItem::Kind::recorder: return QStringLiteral("recorder");
    case SidebarItem::Kind::importer: return QStringLiteral("importer");
    case SidebarItem::Kind::recordings: return QStringLiteral("recordings");
    case SidebarItem::Kind::meeting: return kMeetingPrefix + selection_->stem;
    }
    return {};
}

void MainWindowPresenter::selectKey(const QString& key)
{
    if (key == QLatin1String("recorder"))
        select(SidebarItem{SidebarItem::Kind::recorder, {}});
    else if (key == QLatin1String("importer"))
        select(SidebarItem{SidebarItem::Kind::importer, {}});
    else if (key == QLatin1String("recordings"))
        select(SidebarItem{SidebarItem::Kind::recordings, {}});
    else if (key.startsWith(kMeetingPrefix))
        select(SidebarItem{SidebarItem::Kind::meeting, key.mid(kMeetingPrefix.size())});
    else
        select(std::nullopt);
}

const MeetingSummary* MainWindowPresenter::listed(const QString& stem) const
{
    const QList<MeetingSummary>& meetings = std::get_if<MeetingFolderContents::Meetings>(&library_.contents().value)
        ? std::get<MeetingFolderContents::Meetings>(library_.contents().value).list
        : QList<MeetingSummary>();
    for (const MeetingSummary& meeting : meetings)
        if (meeting.files.stem() == stem)
            return &meeting;
    return nullptr;
}

QString MainWindowPresenter::title() const
{
    if (!selection_)
        return kProduct;
    switch (selection_->kind) {
    case SidebarItem::Kind::recorder: return localizedText("sidebar.newRecording");
    case SidebarItem::Kind::importer: return localizedText("import.heading");
    case SidebarItem::Kind::recordings: return localizedText("space.title");
    case SidebarItem::Kind::meeting:
        if (const MeetingSummary* meeting = listed(selection_->stem))
            return meetingName(*meeting);
        return kProduct;
    }
    return kProduct;
}

QString MainWindowPresenter::page() const
{
    if (!selection_)
        return QStringLiteral("recorder");
    switch (selection_->kind) {
    case SidebarItem::Kind::recorder: return QStringLiteral("recorder");
    case SidebarItem::Kind::importer: return QStringLiteral("importer");
    case SidebarItem::Kind::recordings: return QStringLiteral("recordings");
    case SidebarItem::Kind::meeting:
        if (listed(selection_->stem))
            return QStringLiteral("meeting");
        return library_.hasLoaded() ? QStringLiteral("gone") : QString();
    }
    return {};
}

QString MainWindowPresenter::pageTitle() const
{
    const QString shown = page();
    if (shown == QLatin1String("gone"))
        return localizedText("meeting.gone");
    if (shown == QLatin1String("meeting"))
        return title();
    return {};
}

QString MainWindowPresenter::interruptedTitle() const
{
    return vesmar::interruptedTitle(recorder_.interrupted().size());
}

QString MainWindowPresenter::interruptedWhy() const
{
    return interruptedWhyText(recorder_.interrupted().size());
}

QString MainWindowPresenter::interruptedOffer() const
{
    return interruptedOfferText(recorder_.interrupted().size());
}

QString MainWindowPresenter::interruptedFinish() const
{
    return interruptedFinishText(recorder_.interrupted().size());
}

QString MainWindowPresenter::interruptedRevealProblem() const
{
    return interruptedRevealFailed_ ? localizedText("files.openFailed") : QString();
}

QStringList MainWindowPresenter::interruptedLines() const
{
    QStringList lines;
    for (const InterruptedRecording& recording : recorder_.interrupted())
        lines.append(interruptedLineText(recording.entry.startedAt, recording.duration,
                                         recording.entry.title ? MeetingTitle::clean(*recording.entry.title) : std::nullopt));
    return lines;
}

void MainWindowPresenter::startRecording()
{
    if (!recorder_.consentConfirmedAt()) {
        if (!showingConsent_) {
            showingConsent_ = true;
            Q_EMIT sheetsChanged();
        }
        return;
    }
    recorder_.start();
}

void MainWindowPresenter::cancelConsent()
{
    if (!showingConsent_)
        return;
    showingConsent_ = false;
    Q_EMIT sheetsChanged();
}

void MainWindowPresenter::confirmConsentAndRecord()
{
    recorder_.confirmConsent();
    showingConsent_ = false;
    Q_EMIT sheetsChanged();
    recorder_.start();
}

void MainWindowPresenter::showInterrupted()
{
    QStringList paths;
    for (const InterruptedRecording& recording : recorder_.interrupted())
        paths.append(MeetingFiles(recording.entry.folder, recording.entry.stem).audio());
    revealNotingFailure(services_.revealFiles, paths, this, interruptedRevealFailed_, [this] { Q_EMIT sheetsChanged(); });
}

// MARK: deletions and the recordings space

void MainWindowPresenter::measure()
{
    // Measured again whenever the listed meetings change.
    if (!services_.recordings)
        return;
    const QList<MeetingSummary> meetings = library_.meetings();
    if (measured_ && *measured_ == meetings)
        return;
    measured_ = meetings;
    services_.recordings->refresh(meetings);
}

void MainWindowPresenter::recordingsChanged()
{
    // The folder changed here: list it again, then measure what is listed then.
    whenDone(library_.reload(), this, [this](QFuture<void>) {
        if (services_.recordings)
            services_.recordings->refresh(library_.meetings());
    });
}

void MainWindowPresenter::deletionEnded()
{
    const auto& outcome = services_.recordings->deletionOutcome();
    if (!outcome)
        return;
    // The notice shows on the page the window is left on.
    std::optional<SidebarItem> page = selection_;
    if (selection_ && selection_->kind == SidebarItem::Kind::meeting &&
        std::any_of(outcome->deleted.begin(), outcome->deleted.end(),
                    [&](const MeetingFiles& f) { return f.stem() == selection_->stem; }))
        page = SidebarItem{};
    deletionShownOn_ = page;
    select(page);
    Q_EMIT deletionNoticeChanged();
}

QString MainWindowPresenter::meetingName(const MeetingSummary& meeting) const
{
    return vesmar::meetingName(meeting.title, meeting.startedAt, zone_);
}

QString MainWindowPresenter::meetingName(const MeetingFiles& files) const
{
    for (const MeetingSummary& meeting : library_.meetings())
        if (meeting.files.sameMeeting(files))
            return meetingName(meeting);
    return files.stem();
}

bool MainWindowPresenter::canDelete(const QString& stem) const
{
    const MeetingSummary* meeting = listed(stem);
    return services_.recordings && meeting && services_.recordings->isDeletable(meeting->files);
}

void MainWindowPresenter::askToDelete(const QString& stem)
{
    RecordingsModel* recordings = services_.recordings;
    const MeetingSummary* meeting = listed(stem);
    if (!canDelete(stem) || deleteSheet_)
        return;
    deletion_ = MeetingDeletionRequest{{DeletionTarget::make(meeting->files, meetingName(*meeting), *recordings)},
                                       RecordingsModel::DeletionOutcome::Place::window};
    deleteSheet_ = new DeleteMeetingsSheet(*deletion_, *recordings,
                                           [this](const std::optional<RecordingsModel::DeletionOutcome>&) {
                                               closeDeleteSheet();
                                           },
                                           false, this);
    Q_EMIT deleteSheetChanged();
}

void MainWindowPresenter::closeDeleteSheet()
{
    if (!deleteSheet_)
        return;
    // Called from the sheet itself: it goes once its call has returned.
    deleteSheet_->deleteLater();
    deleteSheet_ = nullptr;
    deletion_.reset();
    Q_EMIT deleteSheetChanged();
}

bool MainWindowPresenter::showingDeletionNotice() const
{
    if (!services_.recordings)
        return false;
    const auto& outcome = services_.recordings->deletionOutcome();
    return outcome && outcome->place == RecordingsModel::DeletionOutcome::Place::window &&
           dismissedDeletion_ != outcome->id;
}

bool MainWindowPresenter::deletionNoticeWarns() const
{
    return showingDeletionNotice() && !services_.recordings->deletionOutcome()->failures.isEmpty();
}

QList<DeletionNoticeLine> MainWindowPresenter::deletionNoticeLines() const
{
    if (!showingDeletionNotice())
        return {};
    return vesmar::deletionNoticeLines(*services_.recordings->deletionOutcome(),
                                       [this](const MeetingFiles& files) { return meetingName(files); }, settings_);
}

QVariantMap MainWindowPresenter::deletionNotice() const
{
    if (!showingDeletionNotice())
        return {};
    QVariantMap notice = vesmar::deletionNotice(*services_.recordings->deletionOutcome(),
                                                [this](const MeetingFiles& files) { return meetingName(files); },
                                                settings_, true);
    if (deletionRevealFailed_) {
        QVariantList items = notice.value("items").toList();
        items.append(NoticeItems::text(localizedText("files.openFailed")));
        notice["items"] = items;
    }
    return notice;
}

void MainWindowPresenter::dismissDeletionNotice()
{
    if (!showingDeletionNotice())
        return;
    dismissedDeletion_ = services_.recordings->deletionOutcome()->id;
    deletionRevealFailed_ = false;
    Q_EMIT deletionNoticeChanged();
}

void MainWindowPresenter::revealFiles(const QString& paths)
{
    revealNotingFailure(services_.revealFiles, paths.split(QLatin1Char('\n'), Qt::SkipEmptyParts), this,
                        deletionRevealFailed_, [this] { Q_EMIT deletionNoticeChanged(); });
}

} // namespace vesmar
