#include "pages/meeting/MeetingPagePresenter.h"

#include "pages/shared/PageLog.h"
#include "corrections/TranscriptCorrections.h"
#include "extracts/ExtractsQueue.h"
#include "extracts/ExtractsStore.h"
#include "finalpass/FinalTranscriptQueue.h"
#include "importing/RecordingsModel.h"
#include "meetings/MeetingTitleEditor.h"
#include "meetings/MeetingsFolder.h"
#include "pages/shared/CompressionNotice.h"
#include "pages/shared/CorrectionPreview.h"
#include "pages/shared/NoticeItems.h"
#include "base/Text.h"
#include "settings/AppSettings.h"
#include "speakers/SpeakersModel.h"
#include "texts/Formats.h"
#include "texts/RecordingMessages.h"
#include "texts/SpaceMessages.h"
#include "texts/Texts.h"

#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace vesmar {

namespace {

using NoticeItems::notice;

const QString orange = QStringLiteral("orange");
const QString red = QStringLiteral("red");
const QString secondary = QStringLiteral("secondary");
const QString warning = QStringLiteral("exclamationmark.triangle");
const QString information = QStringLiteral("info.circle");

QVariantMap textNotice(const QString& symbol, const QString& tint, const QString& key)
{
    return notice(symbol, tint, {NoticeItems::text(localizedText(key))});
}

// A recording whose WAV may still lack its final header: one cut short, or the one being saved.
bool unfinished(const MeetingSummary& meeting)
{
    return meeting.state == MeetingSummary::State::interrupted || meeting.state == MeetingSummary::State::recording;
}

QVariantList rowsOf(const QList<TranscriptLine>& lines)
{
    QVariantList rows;
    rows.reserve(lines.size());
    for (const TranscriptLine& line : lines) {
        if (const auto* segment = std::get_if<Segment>(&line.value))
            rows.append(QVariantMap{{"time", text::timestampText(segment->start).value_or(QString())},
                                    {"start", segment->start},
                                    {"text", segment->text},
                                    {"gap", false}});
        else {
            const auto& gap = std::get<AudioGap>(line.value);
            rows.append(QVariantMap{{"time", text::timestampText(gap.start).value_or(QString())},
                                    {"start", gap.start},
                                    {"text", gapText(gap)},
                                    {"gap", true}});
        }
    }
    return rows;
}

QString tabKey(MeetingPagePresenter::Tab tab)
{
    switch (tab) {
    case MeetingPagePresenter::Tab::extracts: return QStringLiteral("extracts");
    case MeetingPagePresenter::Tab::final: return QStringLiteral("final");
    case MeetingPagePresenter::Tab::live: return QStringLiteral("live");
    }
    return {};
}

} // namespace

MeetingPageTexts MeetingPagePresenter::readTexts(const MeetingSummary& meeting, const std::optional<QString>& me)
{
    const TextCorrectionsReader corrections = TranscriptCorrections::textReader();
    MeetingPageTexts texts;
    texts.live = MeetingLiveText::read(meeting, corrections);
    texts.final = MeetingFinalText::read(meeting, corrections);
    if (meeting.state == MeetingSummary::State::finished)
        texts.correction = CorrectionDocument::load(meeting.files, me);
    texts.hasExtracts = ExtractsStore::hasExtracts(meeting.files);
    return texts;
}

MeetingPagePresenter::MeetingPagePresenter(Services services, MeetingSummary meeting, QObject* parent)
    : QObject(parent)
    , services_(std::move(services))
    , meeting_(std::move(meeting))
    , finalNotice_(services_.finals, services_.settings, this)
{
    // Its texts are built here: they follow a switch of the run's language at once.
    connect(&InterfaceTexts::instance(), &InterfaceTexts::switched, this, &MeetingPagePresenter::refreshNotices);
    if (!services_.load)
        services_.load = [](const MeetingSummary& meeting, const std::optional<QString>& me) {
            return QtConcurrent::run([meeting, me] { return readTexts(meeting, me); });
        };
    if (!services_.exists)
        services_.exists = [](const QString& path) { return QFileInfo::exists(path); };
    wasBusy_ = recorderBusy();
    speakers_ = new SpeakersControls(services_.environment.speakers, meeting_.files, this);
    // A transcript's lines have no identity of their own: each keeps its place.
    liveRows_ = new KeyedListModel({}, this);
    finalRows_ = new KeyedListModel({}, this);
    connect(this, &MeetingPagePresenter::textsChanged, this, [this] {
        liveRows_->setRows(liveRows());
        finalRows_->setRows(finalRows());
    });

    // Appearing: finish an unfinished rename, make the player and its hook, look for a
    // recording that went missing, load the texts.
    if (services_.titles) {
        services_.titles->finishPendingRename(meeting_);
        titleField_ = new MeetingTitleField(*services_.titles, meeting_, services_.zone, this);
        connect(services_.titles, &MeetingTitleEditor::problemsChanged, this, &MeetingPagePresenter::refreshNotices);
    }
    if (services_.environment.knowledgeBase) {
        knowledgeBaseRow_ = new KnowledgeBaseRow({*services_.environment.knowledgeBase, services_.settings, services_.zone,
                                                  services_.onFilesChanged, services_.environment.settingsPane,
                                                  services_.environment.openSettings},
                                                 meeting_, this);
        connect(knowledgeBaseRow_, &KnowledgeBaseRow::openSettingsRequested, this,
                &MeetingPagePresenter::openSettingsRequested);
        connect(&services_.settings, &AppSettings::knowledgeBaseChanged, this, &MeetingPagePresenter::meetingChanged);
    }

    const AudioPlaybackOpener open = services_.environment.openAudioPlayback ? *services_.environment.openAudioPlayback
                                                                            : services_.systemPlayback;
    player_ = new MeetingPlayer(audioLocation(), unfinished(meeting_), open,
                                services_.exists, this);
    player_->setRecordingRuns(wasBusy_);
    if (const auto& preview = services_.environment.correctionPreview) {
        if (preview->rate && player_->player())
            player_->player()->setRate(*preview->rate);
        if (preview->playFrom)
            player_->play(*preview->playFrom);
    }
    playerBar_ = new PlayerBar(*player_, meeting_.audioRemovedAt, services_.zone, [this] { toggle(); }, this);
    connect(player_, &MeetingPlayer::playerChanged, this, &MeetingPagePresenter::followPlayer);
    connect(player_, &MeetingPlayer::canPlayChanged, this, &MeetingPagePresenter::playedChanged);
    followPlayer();
    if (services_.recordings) {
        QPointer<MeetingPlayer> held(player_);
        moveHook_ = services_.recordings->addMoveHook(meeting_.files, [held] {
            if (held)
                held->pause();
        });
        for (const auto signal : {&RecordingsModel::compressingChanged, &RecordingsModel::progressChanged,
                                  &RecordingsModel::queuedChanged, &RecordingsModel::problemsChanged})
            connect(services_.recordings, signal, this, &MeetingPagePresenter::refreshNotices);
        for (const auto signal : {&RecordingsModel::spaceChanged, &RecordingsModel::changesChanged,
                                  &RecordingsModel::compressingChanged, &RecordingsModel::queuedChanged,
                                  &RecordingsModel::deletingChanged, &RecordingsModel::deletableChanged})
            connect(services_.recordings, signal, this, &MeetingPagePresenter::filesMenuChanged);
    }
    checkMissing();

    connect(&services_.recorder, &Recorder::changed, this, &MeetingPagePresenter::recorderChanged);
    if (services_.finals)
        for (const auto signal : {&FinalTranscriptQueue::passesChanged, &FinalTranscriptQueue::offeredChanged,
                                  &FinalTranscriptQueue::downloadsChanged, &FinalTranscriptQueue::modelsGenerationChanged})
            connect(services_.finals, signal, this, [this] {
                if (correctable_)
                    correctable_->setEditable(finalEditable());
                refreshSpeakers();
                Q_EMIT passChanged();
                Q_EMIT filesMenuChanged();
            });
    if (SpeakersModel* speakers = services_.environment.speakers)
        connect(speakers, &SpeakersModel::versionChanged, this, &MeetingPagePresenter::reloadCorrection);
    if (services_.extractsPanel) {
        extractsPanel_ = new ExtractsPanel(meeting_, services_.extractsPanel([this](double start) {
                                               // Only while the recording can be played.
                                               if (canPlayFrom())
                                                   playFrom(start);
                                           }),
                                           services_.environment, this);
        // Its time marks are playable only while the player can play.
        extractsPanel_->setPlayable(canPlayFrom());
        connect(this, &MeetingPagePresenter::playedChanged, extractsPanel_,
                [this] { extractsPanel_->setPlayable(canPlayFrom()); });
    }
    connect(&services_.settings, &AppSettings::thisIsMeChanged, this, [this] {
        if (correctable_)
            correctable_->setMe(me());
    });
    // The start job takes the final model the settings choose now.
    connect(&services_.settings, &AppSettings::modelChoicesChanged, this, &MeetingPagePresenter::showFinalPass);
    connect(&services_.settings, &AppSettings::finalTranscriptModelChanged, this, &MeetingPagePresenter::showFinalPass);
    refreshNotices();
    showFinalPass();
    startLoad();
}

MeetingPagePresenter::~MeetingPagePresenter()
{
    close();
}

void MeetingPagePresenter::close()
{
    if (closed_)
        return;
    closed_ = true;
    if (titleField_)
        titleField_->close();
    if (correctable_)
        correctable_->close();
    if (extractsPanel_)
        extractsPanel_->close();
    loads_.forget();
    correctionLoads_.forget();
    closeAudioSheet();
    finalNotice_.show(std::nullopt);
    if (player_)
        player_->pause();
    if (moveHook_ && services_.recordings)
        services_.recordings->removeMoveHook(*moveHook_);
    moveHook_.reset();
    services_.recorder.clearFinishProblem(meeting_.files);
    if (services_.environment.knowledgeBase)
        services_.environment.knowledgeBase->startSync();
}

std::optional<QString> MeetingPagePresenter::me() const
{
    const auto thisIsMe = services_.settings.thisIsMe();
    return thisIsMe ? std::optional(thisIsMe->name) : std::nullopt;
}

std::optional<QString> MeetingPagePresenter::audioLocation() const
{
    return meeting_.audio ? meeting_.audio : meeting_.missingAudio;
}

void MeetingPagePresenter::setMeeting(const MeetingSummary& meeting)
{
    if (closed_ || meeting == meeting_)
        return;
    meeting_ = meeting;
    if (titleField_)
        titleField_->setMeeting(meeting_);
    if (knowledgeBaseRow_)
        knowledgeBaseRow_->setMeeting(meeting_);
    if (extractsPanel_)
        extractsPanel_->setMeeting(meeting_);
    playerBar_->setRemovedAt(meeting_.audioRemovedAt);
    if (player_->load(audioLocation(), unfinished(meeting_)))
        checkMissing();
    Q_EMIT meetingChanged();
    Q_EMIT filesMenuChanged();
    refreshNotices();
    showFinalPass();
    startLoad();
}

void MeetingPagePresenter::startLoad()
{
    correctionLoads_.forget();
    loads_.track(services_.load(meeting_, me()), [this](MeetingPageTexts texts) { applyTexts(std::move(texts)); });
}

void MeetingPagePresenter::applyTexts(MeetingPageTexts texts)
{
    live_ = std::move(texts.live);
    final_ = std::move(texts.final);
    correction_ = std::move(texts.correction);
    followCorrection();
    Q_EMIT textsChanged();
    refreshPlayed();
    refreshNotices();
    if (!tabChosen_)
        chooseTab(texts.hasExtracts);
    Q_EMIT tabChanged();
}

void MeetingPagePresenter::reloadCorrection()
{
    if (closed_)
        return;
    const MeetingFiles files = meeting_.files;
    const std::optional<QString> name = me();
    correctionLoads_.run([files, name] { return CorrectionDocument::load(files, name); },
                         [this](std::optional<CorrectionDocument> document) {
                             correction_ = std::move(document);
                             followCorrection();
                             Q_EMIT textsChanged();
                             Q_EMIT tabChanged();
                         });
}

void MeetingPagePresenter::refreshSpeakers()
{
    if (!speakers_)
        return;
    speakers_->setFiles(meeting_.files);
    speakers_->setState(correction_ && (correction_->speakers || correction_->speakersUnreadable), recorderBusy(),
                        passMayWrite());
}

void MeetingPagePresenter::followCorrection()
{
    refreshSpeakers();
    // The view keeps its own corrector once made; it reads the document again itself.
    if (correction_ && !correctable_) {
        correctable_ = new CorrectableTranscript({.player = player_,
                                                  .playFrom = [this](double start) { playFrom(start); },
                                                  .environment = services_.environment,
                                                  .zone = services_.zone},
                                                 *correction_, finalEditable(), me(), this);
    } else if (!correction_ && correctable_) {
        correctable_->close();
        correctable_->deleteLater();
        correctable_ = nullptr;
    }
}

void MeetingPagePresenter::chooseTab(bool hasExtracts)
{
    tabChosen_ = true;
    bool planning = hasExtracts;
    if (!planning && services_.extracts) {
        const auto pass = services_.extracts->pass(meeting_.files);
        planning = pass && pass->state.isOpen();
    }
    if (!planning && !services_.environment.extractsPreview)
        tab_ = Tab::final;
    else
        tab_ = services_.environment.correctionPreview ? Tab::final : Tab::extracts;
    if (const auto requested = requestedTab())
        tab_ = *requested;
}

void MeetingPagePresenter::setRequest(const std::optional<MeetingOpenRequest>& request)
{
    if (request == requested_)
        return;
    requested_ = request;
    // On a shown page the tab moves as a click moves it: what the view it leaves holds is kept.
    if (tabChosen_)
        if (const auto requested = requestedTab())
            setTab(*requested);
}

std::optional<MeetingPagePresenter::Tab> MeetingPagePresenter::requestedTab() const
{
    if (!requested_ || !requested_->files.sameMeeting(meeting_.files))
        return std::nullopt;
    if (requested_->place == MeetingPlace::transcript)
        return Tab::final;
    if (requested_->place == MeetingPlace::extracts)
        return Tab::extracts;
    return std::nullopt;
}

void MeetingPagePresenter::checkMissing()
{
    if (!player_ || !player_->isMissing() || !meeting_.audio)
        return;
    qCInfo(windowLog, "A meeting's recording is missing since the list was read");
    if (services_.onFilesChanged)
        services_.onFilesChanged();
}

void MeetingPagePresenter::recorderChanged()
{
    const bool busy = recorderBusy();
    if (busy != wasBusy_) {
        wasBusy_ = busy;
        player_->setRecordingRuns(busy);
        refreshSpeakers();
        Q_EMIT meetingChanged();
    }
    refreshNotices();
    Q_EMIT filesMenuChanged();
}

void MeetingPagePresenter::followPlayer()
{
    for (const auto& connection : std::as_const(playerConnections_))
        disconnect(connection);
    playerConnections_.clear();
    if (TranscriptPlayer* transcript = player_->player()) {
        for (const auto signal : {&TranscriptPlayer::timeChanged, &TranscriptPlayer::playingChanged})
            playerConnections_ << connect(transcript, signal, this, &MeetingPagePresenter::refreshPlayed);
        for (const auto signal : {&TranscriptPlayer::playFailedChanged, &TranscriptPlayer::partUnreadableChanged})
            playerConnections_ << connect(transcript, signal, this, &MeetingPagePresenter::refreshNotices);
    }
    refreshPlayed();
    refreshNotices();
}

void MeetingPagePresenter::refreshPlayed()
{
    const TranscriptPlayer* transcript = player_ ? player_->player() : nullptr;
    auto index = [transcript](const auto& text) {
        if (!transcript || !text)
            return -1;
        const auto found = transcript->playedIndex(text->lines);
        return found ? int(*found) : -1;
    };
    const int live = index(live_), final = index(final_);
    if (live == livePlayed_ && final == finalPlayed_)
        return;
    livePlayed_ = live;
    finalPlayed_ = final;
    Q_EMIT playedChanged();
}

// MARK: header

bool MeetingPagePresenter::canEditTitle() const
{
    return titleField_ && services_.titles->canEdit(meeting_);
}

QString MeetingPagePresenter::displayName() const
{
    return meetingName(meeting_.title, meeting_.startedAt, services_.zone);
}

QString MeetingPagePresenter::titleText() const
{
    return displayName();
}

QString MeetingPagePresenter::dateLine() const
{
    QStringList parts{longDateText(meeting_.startedAt, services_.zone), timeText(meeting_.startedAt, services_.zone)};
    if (meeting_.duration)
        parts.append(lengthText(*meeting_.duration));
    if (meeting_.language)
        parts.append(languageNameText(*meeting_.language));
    return parts.join(QStringLiteral(" \u00B7 "));
}

KnowledgeBaseRow* MeetingPagePresenter::shownKnowledgeBaseRow() const
{
    if (!knowledgeBaseRow_)
        return nullptr;
    const bool leftOn = meeting_.knowledgeBase && meeting_.knowledgeBase->leftOn;
    return services_.settings.knowledgeBase() || leftOn ? knowledgeBaseRow_ : nullptr;
}

// MARK: files menu

const RecordingSpace::Item* MeetingPagePresenter::spaceItem() const
{
    if (services_.recordings && services_.recordings->space())
        for (const RecordingSpace::Item& listed : services_.recordings->space()->items)
            if (listed.files.stem() == meeting_.files.stem())
                return &listed;
    return nullptr;
}

bool MeetingPagePresenter::recordingActionable() const
{
    // Tracks left by a removal cut short are offered once the space has measured them.
    const RecordingSpace::Item* item = spaceItem();
    return (meeting_.audio || (item && item->isSelectable)) && meeting_.state == MeetingSummary::State::finished
           && services_.recordings && !services_.recordings->isBusy(meeting_.files);
}

AudioTarget MeetingPagePresenter::audioTarget() const
{
    return AudioTarget::make(meeting_, spaceItem(), services_.zone);
}

QVariantList MeetingPagePresenter::filesMenu() const
{
    auto entry = [](const QString& action, const char* key, bool enabled) {
        return QVariantMap{{"action", action}, {"text", localizedText(key)}, {"enabled", enabled}, {"divider", false}};
    };
    const QVariantMap divider{{"divider", true}, {"enabled", false}, {"text", QString()}, {"action", QString()}};
    const bool actionable = recordingActionable();
    const bool deletable = services_.recordings && services_.recordings->isDeletable(meeting_.files);
    return {entry(QStringLiteral("reveal"), "files.showInFinder", true),
            divider,
            entry(QStringLiteral("removeAudio"), "page.deleteRecording", actionable),
            entry(QStringLiteral("compress"), "page.compressAAC", actionable && audioTarget().isCompressible),
            divider,
            entry(QStringLiteral("deleteMeeting"), "page.deleteMeeting", deletable)};
}

void MeetingPagePresenter::reveal(const QStringList& paths)
{
    revealNotingFailure(services_.environment.revealFiles, paths, this, revealFailed_, [this] { refreshNotices(); });
}

void MeetingPagePresenter::menu(const QString& action)
{
    if (closed_)
        return;
    if (action == QLatin1String("reveal")) {
        QStringList existing;
        for (const std::optional<QString>& path : {meeting_.audio, meeting_.transcript, std::optional(meeting_.files.json())})
            if (path && QFileInfo::exists(*path))
                existing.append(*path);
        if (!existing.isEmpty()) {
            reveal(existing);
            return;
        }
        reveal({MeetingsFolder::nearestExisting(meeting_.files.folder())});
        if (services_.onFilesChanged)
            services_.onFilesChanged();
    } else if (action == QLatin1String("removeAudio") && recordingActionable()) {
        openAudioSheet({AudioAction::Kind::remove, {audioTarget()}});
    } else if (action == QLatin1String("compress") && recordingActionable()) {
        if (AudioTarget target = audioTarget(); target.isCompressible)
            openAudioSheet({AudioAction::Kind::compress, {std::move(target)}});
    } else if (action == QLatin1String("deleteMeeting") && services_.recordings
               && services_.recordings->isDeletable(meeting_.files)) {
        // The recording stops before its files may go.
        player_->pause();
        if (services_.onDelete)
            services_.onDelete();
    }
}

void MeetingPagePresenter::openAudioSheet(AudioAction action)
{
    if (audioSheet_ || !services_.recordings)
        return;
    // The recording does not play on while the user decides whether it goes.
    if (action.kind == AudioAction::Kind::remove)
        player_->pause();
    audioSheet_ = new AudioActionSheet(
        std::move(action), *services_.recordings,
        [this](const AudioAction& next) {
            // The sheet that asked goes once its call has returned; the new one takes its place.
            closeAudioSheet();
            openAudioSheet(next);
        },
        [this] { closeAudioSheet(); }, this);
    Q_EMIT audioActionChanged();
}

void MeetingPagePresenter::closeAudioSheet()
{
    if (!audioSheet_)
        return;
    audioSheet_->deleteLater();
    audioSheet_ = nullptr;
    Q_EMIT audioActionChanged();
}

// MARK: playback

void MeetingPagePresenter::toggle()
{
    if (closed_)
        return;
    if (player_->toggle() == MeetingPlayer::Outcome::fileMissing)
        checkMissing();
}

void MeetingPagePresenter::playFrom(double seconds)
{
    if (closed_ || !std::isfinite(seconds))
        return;
    if (player_->play(std::max(seconds, 0.0)) == MeetingPlayer::Outcome::fileMissing)
        checkMissing();
}

// MARK: notices

std::optional<FinalPassJob> MeetingPagePresenter::finalStartJob() const
{
    AppSettings& settings = services_.settings;
    return FinalPassJob::forMeeting(meeting_, [&settings](TranscriptLanguage language) { return settings.finalChoice(language); });
}

void MeetingPagePresenter::showFinalPass()
{
    if (!closed_)
        finalNotice_.show(meeting_.files, finalStartJob(), false);
}

void MeetingPagePresenter::refreshNotices()
{
    if (closed_)
        return;
    QVariantList notices = buildNotices();
    if (revealFailed_)
        notices.append(NoticeItems::revealFailedNotice());
    if (notices != notices_) {
        notices_ = notices;
        Q_EMIT noticesChanged();
    }
}

QVariantList MeetingPagePresenter::buildNotices() const
{
    QVariantList notices;
    const MeetingFiles& files = meeting_.files;
    // 1: playing failed.
    if (const TranscriptPlayer* transcript = player_ ? player_->player() : nullptr; transcript && transcript->playFailed())
        notices.append(textNotice(warning, orange,
                                  transcript->partUnreadable() ? "correction.partUnreadable" : "correction.playFailed"));
    if (services_.recordings) {
        // 2: this meeting's compression.
        if (const auto& compressing = services_.recordings->compressing(); compressing && compressing->sameMeeting(files))
            notices.append(CompressionNotice::notice(*services_.recordings, [this](const MeetingFiles&) { return displayName(); }));
        // 3: an audio operation failed.
        if (const auto failure = services_.recordings->problem(files))
            notices.append(notice(warning, orange, {NoticeItems::text(audioFailureText(*failure))}));
    }
    // 4: the title.
    if (services_.titles)
        if (const auto problem = services_.titles->problem(files)) {
            switch (*problem) {
            case MeetingTitleEditor::Problem::notSaved: notices.append(textNotice(warning, orange, "page.titleNotSaved")); break;
            case MeetingTitleEditor::Problem::waitsForPass:
                notices.append(textNotice(information, secondary, "page.titleWaitsForPass"));
                break;
            case MeetingTitleEditor::Problem::notRenamed:
                notices.append(textNotice(warning, orange, "page.titleNotRenamed"));
                break;
            case MeetingTitleEditor::Problem::notSavedForSpace:
                notices.append(textNotice(warning, orange, "page.titleNotSavedForSpace"));
                break;
            case MeetingTitleEditor::Problem::notRenamedForSpace:
                notices.append(textNotice(warning, orange, "page.titleNotRenamedForSpace"));
                break;
            }
        }
    // 5: a rename left half done.
    if (meeting_.renamePending)
        notices.append(notice(QStringLiteral("exclamationmark.octagon"), red,
                              {NoticeItems::text(localizedText("page.titleSplit")),
                               NoticeItems::buttons({NoticeItems::button(localizedText("files.showInFinder"),
                                                                         QStringLiteral("revealFolder"))})}));
    const auto finishProblem = services_.recorder.finishProblem(files);
    // 6: finishing found the recording no longer interrupted.
    if (finishProblem == FinishProblem::notInterrupted)
        notices.append(textNotice(information, secondary, "meeting.notInterrupted"));
    // 7: the record did not read.
    if (live_ && live_->recordUnreadable)
        notices.append(textNotice(warning, orange, "meeting.recordUnreadable"));
    // 8: how the recording ended.
    switch (meeting_.state) {
    case MeetingSummary::State::interrupted: {
        QVariantList items{NoticeItems::text(localizedText("meeting.interrupted")),
                           NoticeItems::buttons({NoticeItems::button(localizedText("interrupted.finish"),
                                                                     QStringLiteral("finishInterrupted"), !recorderBusy())})};
        if (finishProblem == FinishProblem::failed)
            items.append(NoticeItems::text(localizedText("interrupted.failed"), false, true));
        notices.append(notice(warning, orange, items));
        break;
    }
    case MeetingSummary::State::incomplete: notices.append(textNotice(information, secondary, "meeting.incomplete")); break;
    case MeetingSummary::State::recording: break;
    case MeetingSummary::State::finished:
        if (meeting_.stopReason) {
            switch (*meeting_.stopReason) {
            case StopReason::sleep: notices.append(textNotice(QStringLiteral("moon"), secondary, "meeting.stoppedBySleep")); break;
            case StopReason::interrupted:
                notices.append(textNotice(warning, secondary, "meeting.finishedAfterInterruption"));
                break;
            case StopReason::failed: notices.append(textNotice(warning, secondary, "meeting.stoppedByError")); break;
            }
        }
        break;
    }
    // 9 and 10, the final pass and the speakers analysis, have their own presenters.
    return notices;
}

void MeetingPagePresenter::act(const QString& action, const QString& /*argument*/)
{
    if (closed_)
        return;
    if (action == QLatin1String("revealFolder")) {
        const QString folder = meeting_.files.folder();
        reveal({MeetingsFolder::nearestExisting(folder)});
    } else if (action == QLatin1String("finishInterrupted")) {
        if (!recorderBusy())
            services_.recorder.finishInterruptedMeeting(meeting_.files);
    } else if (services_.recordings) {
        CompressionNotice::act(*services_.recordings, action);
    }
}

// MARK: tabs

bool MeetingPagePresenter::passMayWrite() const
{
    if (!services_.finals)
        return false;
    const auto pass = services_.finals->pass(meeting_.files);
    return pass && pass->state.inProgress();
}

QVariantList MeetingPagePresenter::tabs() const
{
    QVariantList tabs;
    if (correction_)
        tabs.append(QVariantMap{{"tab", tabKey(Tab::extracts)}, {"text", localizedText("extracts.tab")}});
    tabs.append(QVariantMap{{"tab", tabKey(Tab::final)}, {"text", localizedText("meeting.finalTab")}});
    tabs.append(QVariantMap{{"tab", tabKey(Tab::live)}, {"text", localizedText("meeting.liveTab")}});
    return tabs;
}

void MeetingPagePresenter::setTab(Tab tab)
{
    if (tab == tab_)
        return;
    const QString shown = content();
    tab_ = tab;
    const QString next = content();
    if (next != shown) {
        // A view that goes finishes what it holds, as its removal does (the transcript line
        // being edited, the typed goal, the extract line being edited); the choosers, forms
        // and sheets it had open go with it.
        if (correctable_ && shown == tabKey(Tab::final))
            correctable_->viewGone();
        if (extractsPanel_ && shown == tabKey(Tab::extracts))
            extractsPanel_->viewGone();
        // A view that comes reads its files again: they may have been damaged, moved or edited
        // by hand meanwhile. The tour's staged corrections stay as staged.
        if (correctable_ && next == tabKey(Tab::final) && !services_.environment.correctionPreview)
            correctable_->reload();
        if (extractsPanel_ && next == tabKey(Tab::extracts))
            extractsPanel_->load();
    }
    Q_EMIT tabChanged();
}

void MeetingPagePresenter::continueOnTab(Tab tab)
{
    tabChosen_ = true;
    setTab(tab);
}

QString MeetingPagePresenter::tabName() const
{
    return tabKey(tab_);
}

void MeetingPagePresenter::setTabName(const QString& name)
{
    for (Tab tab : {Tab::extracts, Tab::final, Tab::live})
        if (tabKey(tab) == name)
            setTab(tab);
}

QString MeetingPagePresenter::content() const
{
    if (!final_ || tab_ == Tab::live)
        return tabKey(Tab::live);
    if (tab_ == Tab::extracts && correction_)
        return tabKey(Tab::extracts);
    return tabKey(Tab::final);
}

bool MeetingPagePresenter::finalEditable() const
{
    return !passMayWrite();
}

bool MeetingPagePresenter::showsSpeakersButton() const
{
    // An empty transcript has no line to give a speaker.
    const auto spoken = [this] {
        return std::any_of(final_->lines.begin(), final_->lines.end(),
                           [](const TranscriptLine& line) { return std::holds_alternative<Segment>(line.value); });
    };
    return speakers_->available() && final_ && tab_ == Tab::final && correction_ && meeting_.audio && spoken();
}

QVariantMap MeetingPagePresenter::tabNotice() const
{
    if (final_ && tab_ == Tab::final && correction_ && correction_->speakersUnreadable)
        return textNotice(warning, orange, "speakers.unreadable");
    return {};
}

QString MeetingPagePresenter::liveNote() const
{
    if (live_ && live_->tooLarge)
        return localizedText("meeting.liveTooLarge");
    return live_ && live_->isIncomplete && live_->source != MeetingLiveText::Source::none
               ? localizedText("meeting.liveIncomplete")
               : QString();
}

QString MeetingPagePresenter::liveEmpty() const
{
    return live_ && live_->tooLarge ? QString() : localizedText("meeting.noLiveText");
}

QVariantList MeetingPagePresenter::liveRows() const
{
    return live_ ? rowsOf(live_->lines) : QVariantList();
}

QString MeetingPagePresenter::finalNote() const
{
    if (!final_ || !final_->problem)
        return {};
    switch (*final_->problem) {
    case MeetingFinalText::Problem::unreadable: return localizedText("meeting.finalUnreadable");
    case MeetingFinalText::Problem::tooLarge: return localizedText("meeting.finalTooLarge");
    case MeetingFinalText::Problem::fromMarkdown: return localizedText("meeting.finalFromMarkdown");
    }
    return {};
}

QVariantList MeetingPagePresenter::finalRows() const
{
    return final_ ? rowsOf(final_->lines) : QVariantList();
}

QString MeetingPagePresenter::finalEmpty() const
{
    const bool unread = final_ && (final_->problem == MeetingFinalText::Problem::unreadable ||
                                   final_->problem == MeetingFinalText::Problem::tooLarge);
    return unread ? QString() : localizedText("meeting.noFinalText");
}

} // namespace vesmar
