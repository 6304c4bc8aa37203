#include "pages/import/ImportPagePresenter.h"

#include "meetings/MeetingTitle.h"
#include "pages/shared/DialogCheck.h"
#include "pages/shared/NoticeItems.h"
#include "settings/AppSettings.h"
#include "texts/Formats.h"
#include "texts/RecordingMessages.h"
#include "texts/Texts.h"

#include <QFileInfo>
#include <QVariantMap>

namespace vesmar {

namespace {

// The types the decoder here reads.
const QStringList kAudioExtensions{"wav", "mp3", "m4a", "aac", "flac", "ogg", "opus", "aif", "aiff", "caf"};

QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

} // namespace

ImportPagePresenter::ImportPagePresenter(AudioImporter& importer, Recorder& recorder, AppSettings& settings,
                                         const Clock& clock, QTimeZone zone, Actions actions,
                                         FinalTranscriptQueue* finals, QObject* parent)
    : QObject(parent)
    , importer_(importer)
    , recorder_(recorder)
    , settings_(settings)
    , clock_(clock)
    , zone_(std::move(zone))
    , actions_(std::move(actions))
    , languagePicker_(
          settings, [this] { return draft_ ? draft_->language : recorder_.language(); },
          [this](TranscriptLanguage language) {
              if (draft_ && draft_->language != language) {
                  draft_->language = language;
                  languagePicker_.selectionChanged();
                  Q_EMIT formChanged();
              }
          },
          this)
    , finalNotice_(finals, settings, this)
{
    connect(&importer_, &AudioImporter::stateChanged, this, [this] {
        Q_EMIT importChanged();
        showFinalPass();
    });
    connect(&importer_, &AudioImporter::requestChanged, this, &ImportPagePresenter::importChanged);
    // The reason comes and goes with the recorder's phase and the live model.
    connect(&recorder_, &Recorder::changed, this, [this] {
        Q_EMIT blockerChanged();
        Q_EMIT formChanged();
    });
    showFinalPass();
}

QString ImportPagePresenter::state() const
{
    return std::visit(
        [](const auto& s) -> QString {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, AudioImportState::Running>)
                return QStringLiteral("running");
            else if constexpr (std::is_same_v<S, AudioImportState::Failed>)
                return QStringLiteral("failed");
            else if constexpr (std::is_same_v<S, AudioImportState::Done>)
                return QStringLiteral("done");
            else
                return QStringLiteral("idle");
        },
        importer_.state().value);
}

QString ImportPagePresenter::summaryName() const
{
    const auto& request = importer_.request();
    if (!request)
        return {};
    return MeetingTitle::clean(request->title).value_or(fileName(request->source));
}

QString ImportPagePresenter::summaryFile() const
{
    const auto& request = importer_.request();
    return request ? fileName(request->source) : QString();
}

QVariantList ImportPagePresenter::stepsFor(const std::optional<AudioImportStage>& current)
{
    const AudioImportStage stages[] = {{AudioImportStage::Decoding{}}, {AudioImportStage::Transcribing{}},
                                       {AudioImportStage::Saving{}}};
    const int position = current ? int(current->value.index()) : 3;
    QVariantList steps;
    for (int step = 0; step < 3; ++step) {
        QString status;
        double progress = -1;
        if (step < position) {
            status = localizedText(QStringLiteral("import.stepDone"));
        } else if (step > position) {
            status = localizedText(QStringLiteral("import.stepWaiting"));
        } else if (const auto* decoding = std::get_if<AudioImportStage::Decoding>(&current->value)) {
            status = localizedFormat(QStringLiteral("final.percent"), percentText(decoding->fraction));
            progress = std::clamp(decoding->fraction, 0.0, 1.0);
        } else if (const auto* transcribing = std::get_if<AudioImportStage::Transcribing>(&current->value)) {
            status = localizedFormat(QStringLiteral("final.percent"), percentText(transcribing->fraction));
            progress = std::clamp(transcribing->fraction, 0.0, 1.0);
        } else {
            status = localizedText(QStringLiteral("import.stepRunning"));
            progress = -2;
        }
        steps.append(QVariantMap{{"name", importStageName(stages[step])},
                                 {"status", status},
                                 {"current", step == position},
                                 {"before", step < position},
                                 {"progress", progress}});
    }
    return steps;
}

QVariantList ImportPagePresenter::steps() const
{
    if (const auto* running = std::get_if<AudioImportState::Running>(&importer_.state().value))
        return stepsFor(running->stage);
    return stepsFor(std::nullopt);
}

bool ImportPagePresenter::canCancel() const
{
    return importer_.isRunning() && !importer_.isSaving();
}

QString ImportPagePresenter::failureText() const
{
    const auto* failed = std::get_if<AudioImportState::Failed>(&importer_.state().value);
    return failed ? importFailureText(failed->error) : QString();
}

bool ImportPagePresenter::liveIncomplete() const
{
    const auto* done = std::get_if<AudioImportState::Done>(&importer_.state().value);
    return done && done->liveIncomplete.has_value();
}

QVariantMap ImportPagePresenter::outcomeNotice() const
{
    if (const auto* failed = std::get_if<AudioImportState::Failed>(&importer_.state().value))
        return NoticeItems::notice(QStringLiteral("exclamationmark.triangle"), QStringLiteral("orange"),
                                   {NoticeItems::text(localizedText(QStringLiteral("import.failedTitle")), true),
                                    NoticeItems::text(importFailureText(failed->error))});
    if (const auto* done = std::get_if<AudioImportState::Done>(&importer_.state().value)) {
        QVariantList items{NoticeItems::text(localizedText(QStringLiteral("import.done")))};
        if (done->liveIncomplete)
            items.append(NoticeItems::text(localizedText(QStringLiteral("import.liveIncomplete")), false, true));
        items.append(NoticeItems::buttons(
            {NoticeItems::button(localizedText(QStringLiteral("import.showMeeting")), QStringLiteral("show"))}));
        return NoticeItems::notice(QStringLiteral("checkmark.circle"), QStringLiteral("green"), items);
    }
    return NoticeItems::notice({}, {}, {});
}

std::optional<MeetingFiles> ImportPagePresenter::doneFiles() const
{
    const auto* done = std::get_if<AudioImportState::Done>(&importer_.state().value);
    return done ? std::optional(done->files) : std::nullopt;
}

void ImportPagePresenter::showFinalPass()
{
    // The imported meeting's pass, reported when it is done; no start is offered here.
    finalNotice_.show(doneFiles(), std::nullopt, true);
}

QString ImportPagePresenter::blockedBecause() const
{
    const auto blocker = recorder_.importBlocker();
    return blocker ? importBlockerText(*blocker) : QString();
}

QString ImportPagePresenter::formFile() const
{
    return draft_ ? fileName(draft_->source) : QString();
}

void ImportPagePresenter::setFormTitle(const QString& title)
{
    if (!draft_ || draft_->title == title)
        return;
    draft_->title = title;
    Q_EMIT formChanged();
}

QVariantMap ImportPagePresenter::formDate() const
{
    if (!draft_)
        return {};
    const QDateTime local = draft_->date.date.toTimeZone(zone_);
    return {{"year", local.date().year()},
            {"month", local.date().month()},
            {"day", local.date().day()},
            {"hour", local.time().hour()},
            {"minute", local.time().minute()}};
}

QString ImportPagePresenter::formDateText() const
{
    return draft_ ? styledDateText(draft_->date.date, zone_, DateStyle::medium, DateStyle::shortStyle) : QString();
}

QString ImportPagePresenter::formDateSource() const
{
    if (!draft_ || draft_->date.source == ImportDate::Source::user)
        return {};
    return importDateSourceText(draft_->date.source);
}

bool ImportPagePresenter::formDateInFuture() const
{
    return draft_ && draft_->date.date > clock_.now();
}

QVariantMap ImportPagePresenter::today() const
{
    const QDate date = clock_.now().toTimeZone(zone_).date();
    return {{"year", date.year()}, {"month", date.month()}, {"day", date.day()}};
}

bool ImportPagePresenter::canStart() const
{
    return draft_ && !recorder_.importBlocker() && !formDateInFuture();
}

QString ImportPagePresenter::localeName() const
{
    return QString::fromLatin1(interfaceLocaleName());
}

QStringList ImportPagePresenter::nameFilters() const
{
    QStringList patterns;
    for (const QString& extension : kAudioExtensions)
        patterns << QStringLiteral("*.") + extension << QStringLiteral("*.") + extension.toUpper();
    return {localizedText(QStringLiteral("import.fileTypes")) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
            QLatin1Char(')')};
}

void ImportPagePresenter::chooseFile()
{
    importer_.reset();
    Q_EMIT chooseFileRequested();
}

QString ImportPagePresenter::dialogProblem(QObject* dialog) const
{
    return fallbackDialogProblem(dialog, QStringLiteral("FileDialog"));
}

void ImportPagePresenter::fileChosen(const QUrl& file)
{
    // The import reads the file on this computer; anything else is the chooser's failure.
    if (!file.isLocalFile()) {
        fileChoiceFailed(QStringLiteral("not a local file"));
        return;
    }
    draft_ = AudioImportRequest::proposed(file.toLocalFile(), recorder_.language(), clock_.now(), zone_);
    languagePicker_.selectionChanged();
    Q_EMIT formChanged();
}

void ImportPagePresenter::showDraft(const AudioImportRequest& request)
{
    draft_ = request;
    languagePicker_.selectionChanged();
    Q_EMIT formChanged();
}

void ImportPagePresenter::fileChoiceFailed(const QString& error)
{
    importer_.fileChoiceFailed(error);
}

void ImportPagePresenter::fileDropped(const QUrl& file)
{
    // As if chosen, but never over a running import.
    if (importer_.isRunning() || !file.isLocalFile())
        return;
    importer_.reset();
    fileChosen(file);
}

void ImportPagePresenter::cancelImport()
{
    importer_.cancel();
}

void ImportPagePresenter::showMeeting()
{
    if (const auto files = doneFiles(); files && actions_.showMeeting)
        actions_.showMeeting(*files);
}

void ImportPagePresenter::setFormDate(int year, int month, int day, int hour, int minute)
{
    const QDateTime date(QDate(year, month, day), QTime(hour, minute), zone_);
    if (!draft_ || !date.isValid())
        return;
    draft_->date = ImportDate{date, ImportDate::Source::user};
    Q_EMIT formChanged();
}

void ImportPagePresenter::cancelForm()
{
    if (!draft_)
        return;
    draft_.reset();
    Q_EMIT formChanged();
}

void ImportPagePresenter::left()
{
    Q_EMIT chooserClosed();
    cancelForm();
}

void ImportPagePresenter::startImport()
{
    // The button is not the only way here (Return, a stale view): the same checks again.
    if (!canStart())
        return;
    const AudioImportRequest request = *draft_;
    draft_.reset();
    Q_EMIT formChanged();
    settings_.noteRecentLanguage(request.language);
    importer_.start(request);
}

} // namespace vesmar
