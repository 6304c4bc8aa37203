#include "pages/meeting/extracts/ExtractsPanel.h"

#include "extracts/ExtractsQueue.h"
#include "meetings/MeetingsFolder.h"
#include "pages/meeting/extracts/ExtractsModelOptions.h"
#include "pages/meeting/extracts/ExtractsPreview.h"
#include "pages/shared/NoticeItems.h"
#include "settings/AppSettings.h"
#include "texts/ExtractsMessages.h"
#include "texts/Formats.h"
#include "texts/ModelMessages.h"
#include "texts/RecordingMessages.h"
#include "texts/Texts.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>

namespace vesmar {

Q_LOGGING_CATEGORY(extractsViewLog, "com.example.vesmar.extracts")

namespace {

QString optionalText(const std::optional<QString>& text)
{
    return text.value_or(QString());
}

} // namespace

ExtractsPanel::ExtractsPanel(MeetingSummary meeting, Services services, PageEnvironment environment, QObject* parent)
    : QObject(parent)
    , meeting_(std::move(meeting))
    , services_(std::move(services))
    , environment_(std::move(environment))
    , loads_(this)
    , passNotice_(services_.queue, services_.settings, environment_,
                  [this](const QString& text) { setProblem(text); }, this)
    , sheet_(
          services_.settings, [this](const NewExtractSheet::Prepared& prepared) { prepareOneOff(prepared); },
          [this] { setCreating(false); }, this)
{
    // Its texts are built as they are read: a switch of the run's language has them read again.
    connect(&InterfaceTexts::instance(), &InterfaceTexts::switched, this, &ExtractsPanel::changed);
    passNotice_.show(meeting_.files);
    ExtractsQueue& queue = services_.queue;
    // A pass completed anywhere: the shown meeting may have new extracts.
    connect(&queue, &ExtractsQueue::completedChanged, this, &ExtractsPanel::load);
    connect(&queue, &ExtractsQueue::passesChanged, this, &ExtractsPanel::changed);
    connect(&queue, &ExtractsQueue::refusedChanged, this, &ExtractsPanel::changed);
    for (const auto signal : {&AppSettings::modelChoicesChanged, &AppSettings::offlineModeChanged,
                              &AppSettings::extractTemplatesChanged, &AppSettings::interfaceLanguageChanged})
        connect(&services_.settings, signal, this, &ExtractsPanel::changed);
    // The page's view goes without a focus change when the application quits.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &ExtractsPanel::saveGoalDraft);
    connect(this, &ExtractsPanel::changed, this, [this] {
        if (!goalDraft_)
            Q_EMIT goalTextChanged();
    });
    load();
}

ExtractsPanel::~ExtractsPanel()
{
    close();
}

void ExtractsPanel::close()
{
    // An unfinished edit is stored; what follows from it no longer reaches the view.
    closing_ = true;
    saveGoalDraft();
    if (editor_)
        editor_->close();
    loads_.forget();
}

void ExtractsPanel::viewGone()
{
    saveGoalDraft();
    if (editor_)
        editor_->close();
    // The one-off sheet goes with the view that shows it.
    setCreating(false);
}

void ExtractsPanel::setMeeting(const MeetingSummary& meeting)
{
    const bool other = !meeting.files.sameMeeting(meeting_.files);
    // A draft belongs to the meeting it was typed for.
    if (other)
        saveGoalDraft();
    meeting_ = meeting;
    if (other) {
        Q_EMIT goalTextChanged();
        passNotice_.show(meeting_.files);
        load();
    }
    Q_EMIT changed();
}

void ExtractsPanel::setPlayable(bool playable)
{
    if (playable == playable_)
        return;
    playable_ = playable;
    if (editor_)
        editor_->setPlayable(playable_);
    Q_EMIT changed();
}

void ExtractsPanel::load()
{
    if (closing_)
        return;
    // The meetings folder may sit on a slow or network mount: read on the pool.
    ExtractsStore store = services_.store;
    const MeetingFiles files = meeting_.files;
    loads_.run([store, files] { return store.read(files); },
               [this](std::expected<MeetingExtractsDocument, ExtractsError> read) { apply(std::move(read)); });
}

void ExtractsPanel::apply(std::expected<MeetingExtractsDocument, ExtractsError> read)
{
    if (read) {
        document_ = std::move(*read);
        loadProblem_.reset();
        if (!planFilled_) {
            chosen_ = document_->plan.chosen.value_or(ExtractDefinition::builtInIDs());
            planFilled_ = true;
        }
    } else {
        document_.reset();
        loadProblem_ = extractsFailureText(ExtractsFailure::from(read.error()));
    }
    if (!selected_ && environment_.extractsPreview && environment_.extractsPreview->extract)
        selected_ = environment_.extractsPreview->extract;
    applyPreview();
    syncEditor();
    Q_EMIT changed();
}

void ExtractsPanel::applyPreview()
{
    // The tour's forced state, once per extract as its view comes on screen.
    if (previewApplied_ || !environment_.extractsPreview || !shownExtract())
        return;
    previewApplied_ = true;
    comparing_ = environment_.extractsPreview->compare;
    if (environment_.extractsPreview->version)
        shown_ = environment_.extractsPreview->version;
}

bool ExtractsPanel::passOpen() const
{
    const auto pass = services_.queue.pass(meeting_.files);
    return pass && pass->state.isOpen();
}

std::optional<MeetingExtract> ExtractsPanel::shownExtract() const
{
    if (!document_ || document_->extracts.isEmpty())
        return std::nullopt;
    if (selected_)
        if (auto extract = document_->extract(*selected_))
            return extract;
    return document_->extracts.first();
}

std::optional<ExtractVersion> ExtractsPanel::shownVersion() const
{
    const auto extract = shownExtract();
    if (!extract)
        return std::nullopt;
    if (shown_)
        for (const ExtractVersion& version : extract->versions)
            if (version.number == *shown_)
                return version;
    return extract->standingVersion();
}

QList<ExtractVersion> ExtractsPanel::comparedPair() const
{
    const auto extract = shownExtract();
    const auto shown = shownVersion();
    if (!extract || !shown)
        return {};
    const ExtractVersion standing = *extract->standingVersion();
    QList<ExtractVersion> pair;
    if (shown->number != standing.number) {
        pair = {standing, *shown};
    } else {
        pair = {standing};
        for (auto it = extract->versions.crbegin(); it != extract->versions.crend(); ++it)
            if (it->number != standing.number) {
                pair.prepend(*it);
                break;
            }
    }
    std::sort(pair.begin(), pair.end(), [](const ExtractVersion& a, const ExtractVersion& b) {
        return a.number < b.number;
    });
    return pair;
}

QString ExtractsPanel::linesKey(const ExtractVersion& version) const
{
    return QString::number(version.number) + QLatin1Char(' ') + QString::number(resets_);
}

void ExtractsPanel::syncEditor()
{
    const auto extract = shownExtract();
    const auto version = shownVersion();
    const bool wanted = extract && version && !(comparing_ && extract->versions.size() >= 2);
    const QString key = wanted ? extract->id() + QLatin1Char(' ') + linesKey(*version) : QString();
    const bool editable = document_ && !document_->unreadable;
    if (wanted && editor_ && key == editorKey_) {
        editor_->setEditable(editable);
        editor_->update(version->shownLines(), extract->fileHash);
        return;
    }
    if (editor_) {
        editor_->close();
        editor_->deleteLater();
        editor_ = nullptr;
    }
    editorKey_ = key;
    onScreen_.reset();
    if (wanted) {
        const QString id = extract->id();
        const std::int64_t number = version->number;
        const QString linesKeyText = linesKey(*version);
        auto play = services_.playFrom ? ExtractLinesEditor::Play(services_.playFrom) : ExtractLinesEditor::Play();
        editor_ = new ExtractLinesEditor(
            version->shownLines(), extract->fileHash, editable, std::move(play),
            [this, id, number](const QList<ExtractLine>& lines, const std::optional<QString>& base) {
                const auto saved = services_.store.recordEdit(id, number, lines, base, meeting_.files);
                if (saved)
                    extractSaved(*saved);
                else
                    changeRefused({id, ExtractsFailure::from(saved.error()), false, lines});
            },
            [this, linesKeyText](const QList<ExtractLine>& cleaned) { onScreen_ = {linesKeyText, cleaned}; }, this);
        editor_->setPlayable(playable_);
    }
    Q_EMIT editorChanged();
}

void ExtractsPanel::setProblem(std::optional<QString> problem)
{
    problem_ = std::move(problem);
    Q_EMIT changed();
}

std::optional<TranscriptLanguage> ExtractsPanel::language() const
{
    if (document_ && document_->language)
        return document_->language;
    if (meeting_.language)
        return transcriptLanguage::fromCode(*meeting_.language);
    return std::nullopt;
}

double ExtractsPanel::duration() const
{
    if (meeting_.duration)
        return *meeting_.duration;
    if (document_ && !document_->transcript.isEmpty())
        return document_->transcript.last().end;
    return 0;
}

QString ExtractsPanel::state() const
{
    if (document_)
        return QStringLiteral("document");
    return loadProblem_ ? QStringLiteral("failed") : QStringLiteral("loading");
}

QVariantList ExtractsPanel::notices() const
{
    using NoticeItems::notice;
    using NoticeItems::text;
    QVariantList notices;
    const auto refused = services_.queue.refusedChange(meeting_.files);
    const auto refusedNotice = [&] {
        QString name = refused->extract;
        if (document_)
            if (const auto extract = document_->extract(refused->extract))
                name = extractName(extract->definition);
        return ExtractsNotices::refusedChangeNotice(*refused, name);
    };
    if (!document_) {
        if (loadProblem_ && refused)
            notices.append(refusedNotice());
        return notices;
    }
    if (problem_)
        notices.append(notice("exclamationmark.triangle", "orange", {text(*problem_)}));
    if (refused)
        notices.append(refusedNotice());
    if (document_->unreadable)
        notices.append(notice("exclamationmark.triangle", "orange", {text(localizedText("extracts.unreadable"))}));
    if (!document_->unreadableFiles.isEmpty())
        notices.append(notice("exclamationmark.triangle", "orange", {text(localizedText("extracts.filesUnreadable"))}));
    return notices;
}

QString ExtractsPanel::storedGoal() const
{
    return document_ ? optionalText(document_->plan.goal) : QString();
}

bool ExtractsPanel::showsPlan() const
{
    return document_ && document_->extracts.isEmpty() && !passOpen();
}

QVariantList ExtractsPanel::planOptions() const
{
    QVariantList options;
    const auto add = [&](const QString& id, const QString& name) {
        options.append(QVariantMap{{"id", id}, {"name", name}, {"checked", chosen_.contains(id)}});
    };
    for (const ExtractDefinition& definition : ExtractDefinition::builtIn())
        add(definition.id, extractName(definition));
    for (const ExtractTemplate& saved : services_.settings.extractTemplates())
        add(saved.id(), localizedFormat("extracts.templateName", {saved.name}));
    return options;
}

ChosenModel ExtractsPanel::planModel() const
{
    // A model the person picked for the meeting's last pass wrote (or left out) what its
    // notice shows above the form: the form names it and prepares with it while it is offered.
    if (const auto pass = services_.queue.pass(meeting_.files); pass && pass->modelPicked) {
        const auto option =
            ExtractsModelOption::find(ExtractsModelOption::options(services_.settings), pass->job.model().id());
        if (option && !option->unavailable)
            return option->model;
    }
    return services_.settings.chosenModel(ModelRole::extracts, language());
}

QString ExtractsPanel::planModelText() const
{
    // A server's model is named as the menus name it, so two servers of one label read apart here too.
    const ChosenModel model = planModel();
    const auto option = std::holds_alternative<ServerTarget>(model.value)
        ? ExtractsModelOption::find(ExtractsModelOption::options(services_.settings), model.id())
        : std::nullopt;
    return localizedFormat("extracts.planModel", {option ? option->name : chosenModelNameInSentence(model)});
}

bool ExtractsPanel::needsFinal() const
{
    return document_ && document_->transcript.isEmpty();
}

QString ExtractsPanel::needsFinalText() const
{
    if (!needsFinal())
        return {};
    const bool hasFinal = meeting_.transcript && QFileInfo(*meeting_.transcript).fileName()
                                                    == QFileInfo(meeting_.files.transcript()).fileName();
    return localizedText(hasFinal ? "extracts.finalEmpty" : "extracts.needFinal");
}

bool ExtractsPanel::canPrepare() const
{
    return document_ && !chosen_.isEmpty() && !document_->transcript.isEmpty() && !document_->unreadable;
}

bool ExtractsPanel::showsExtracts() const
{
    return document_ && !document_->extracts.isEmpty();
}

QVariantList ExtractsPanel::tabs() const
{
    QVariantList tabs;
    if (document_)
        for (const MeetingExtract& extract : document_->extracts)
            tabs.append(QVariantMap{{"id", extract.id()}, {"name", extractName(extract.definition)}});
    return tabs;
}

int ExtractsPanel::selectedIndex() const
{
    const auto extract = shownExtract();
    if (!extract)
        return -1;
    for (qsizetype i = 0; i < document_->extracts.size(); ++i)
        if (document_->extracts[i].id() == extract->id())
            return int(i);
    return -1;
}

bool ExtractsPanel::canCreate() const
{
    return document_ && !document_->unreadable && !passOpen();
}

QVariantMap ExtractsPanel::versionHeader(const ExtractVersion& version, const MeetingExtract& extract) const
{
    return {{"number", qint64(version.number)},
            {"header", localizedFormat("extracts.version", {plainNumber(version.number)})},
            {"standing", version.number == extract.standing},
            {"offMac", version.model.place().has_value() || version.model.address().has_value()}};
}

QVariantList ExtractsPanel::versions() const
{
    const auto extract = shownExtract();
    const auto shown = shownVersion();
    if (!extract || extract->versions.size() < 2)
        return {};
    QVariantList chips;
    for (const ExtractVersion& version : extract->versions) {
        QVariantMap chip = versionHeader(version, *extract);
        const auto place = version.model.place();
        std::optional<OffMacPlace> offMac;
        if (place == QStringLiteral("server"))
            offMac = OffMacPlace::ownServer;
        else if (place == QStringLiteral("cloud"))
            offMac = OffMacPlace::cloud;
        chip["modelLine"] = QString(version.model.name + QStringLiteral(" \u00B7 ") + modelPlaceText(offMac));
        QString date = dayMonthText(version.createdAt) + QStringLiteral(", ") + timeText(version.createdAt);
        if (version.isEdited())
            date += QStringLiteral(" \u00B7 ") + localizedText("extracts.edited");
        chip["dateLine"] = date;
        chip["shown"] = shown && shown->number == version.number;
        chips.append(chip);
    }
    return chips;
}

bool ExtractsPanel::canMakeStanding() const
{
    const auto extract = shownExtract();
    const auto shown = shownVersion();
    return extract && shown && shown->number != extract->standing && !document_->unreadable;
}

void ExtractsPanel::setComparing(bool on)
{
    if (on == comparing_)
        return;
    comparing_ = on;
    syncEditor();
    Q_EMIT changed();
}

bool ExtractsPanel::readFromFile() const
{
    const auto extract = shownExtract();
    return extract && document_->readFromFile.contains(extract->id());
}

bool ExtractsPanel::transcriptChanged() const
{
    const auto shown = shownVersion();
    return shown && document_->transcriptHash && *document_->transcriptHash != shown->transcriptHash;
}

bool ExtractsPanel::noSourceNote() const
{
    const auto shown = shownVersion();
    if (!shown)
        return false;
    const QList<ExtractLine>& lines = shown->shownLines();
    return std::any_of(lines.begin(), lines.end(), [](const ExtractLine& line) { return !line.source; });
}

QVariantList ExtractsPanel::regenerateEntries() const
{
    QVariantList entries;
    for (const ExtractsModelOption& option : ExtractsModelOption::options(services_.settings))
        entries.append(QVariantMap{
            {"text", option.name}, {"place", option.placeText()}, {"enabled", !option.unavailable}, {"id", option.id()}});
    return entries;
}

bool ExtractsPanel::canRegenerate() const
{
    return document_ && !document_->unreadable && !passOpen();
}

QVariantList ExtractsPanel::comparison() const
{
    const auto extract = shownExtract();
    if (!comparing_ || !extract || extract->versions.size() < 2)
        return {};
    QVariantList columns;
    for (const ExtractVersion& version : comparedPair()) {
        QVariantMap column = versionHeader(version, *extract);
        column["rows"] = ExtractLinesEditor::rowsFor(version.shownLines(), canPlay());
        columns.append(column);
    }
    return columns;
}

void ExtractsPanel::setCreating(bool on)
{
    if (on && !canCreate())
        return;
    if (on == creating_)
        return;
    creating_ = on;
    if (on)
        sheet_.reset();
    Q_EMIT changed();
}

void ExtractsPanel::setGoalText(const QString& text)
{
    if (text == goalText())
        return;
    goalDraft_ = text;
    Q_EMIT goalTextChanged();
}

void ExtractsPanel::submitGoal(const QString& text)
{
    goalDraft_.reset();
    saveGoal(text);
    Q_EMIT goalTextChanged();
}

void ExtractsPanel::leaveGoal(const QString& text)
{
    setGoalText(text);
    saveGoalDraft();
}

void ExtractsPanel::saveGoalDraft()
{
    const std::optional<QString> draft = std::exchange(goalDraft_, std::nullopt);
    if (draft && document_ && *draft != storedGoal())
        saveGoal(*draft);
    if (draft)
        Q_EMIT goalTextChanged();
}

void ExtractsPanel::saveGoal(const QString& text)
{
    if (!document_)
        return;
    const std::optional<QString> goal = MeetingExtractsPlan::cleanGoal(text);
    const std::optional<QStringList> chosen = document_->plan.chosen;
    if (!ExtractsStore::updateJSON(goal, chosen, meeting_.files)) {
        setProblem(localizedText("extracts.notSaved"));
        return;
    }
    if (services_.removePendingExtractsPlans)
        services_.removePendingExtractsPlans(meeting_.files);
    if (document_)
        document_->plan = MeetingExtractsPlan(goal, chosen);
    setProblem(std::nullopt);
}

void ExtractsPanel::setChosen(const QString& id, bool on)
{
    QStringList ids;
    for (const QVariant& option : planOptions())
        ids.append(option.toMap().value("id").toString());
    QStringList next;
    if (on) {
        for (const QString& option : ids)
            if (chosen_.contains(option) || option == id)
                next.append(option);
    } else {
        next = chosen_;
        next.removeAll(id);
    }
    if (next != chosen_) {
        chosen_ = next;
        Q_EMIT changed();
    }
}

void ExtractsPanel::prepare()
{
    if (!canPrepare())
        return;
    const ChosenModel model = planModel();
    const std::optional<QString> goal = document_->plan.goal;
    const std::optional<QStringList> stored =
        chosen_ == ExtractDefinition::builtInIDs() ? std::nullopt : std::optional(chosen_);
    if (!ExtractsStore::updateJSON(goal, stored, meeting_.files))
        setProblem(localizedText("extracts.notSaved"));
    else if (services_.removePendingExtractsPlans)
        services_.removePendingExtractsPlans(meeting_.files);
    const MeetingExtractsPlan plan(goal, stored);
    document_->plan = plan;
    const QList<ExtractTemplate> templates = services_.settings.extractTemplates();
    const QList<ExtractDefinition> definitions = plan.resolve(templates);
    if (definitions.isEmpty()) {
        qCInfo(extractsViewLog, "Extracts not prepared: none of those chosen is among the templates");
        setProblem(localizedText("extracts.templatesGone"));
        return;
    }
    queueJob(definitions, model, plan.missingTemplates(templates));
}

void ExtractsPanel::queueJob(const QList<ExtractDefinition>& definitions, const ChosenModel& model,
                             const QStringList& skipped)
{
    if (!document_)
        return;
    const auto language = this->language();
    if (!language) {
        setProblem(localizedText("extracts.noLanguage"));
        return;
    }
    const ExtractsJob job(document_->files, *language, document_->plan.goal, definitions, model, duration(), skipped);
    if (!services_.queue.enqueue(job)) {
        qCInfo(extractsViewLog, "Extracts not queued: the meeting has a pass open");
        setProblem(localizedText("extracts.notQueued"));
    }
}

void ExtractsPanel::prepareOneOff(const NewExtractSheet::Prepared& prepared)
{
    setCreating(false);
    if (!document_)
        return;
    if (prepared.saveTemplate)
        if (const auto custom = ExtractDefinition::custom(prepared.definition.name, prepared.definition.instruction))
            services_.settings.addExtractTemplate(custom->name, custom->instruction);
    select(prepared.definition.id);
    queueJob({prepared.definition}, prepared.model, {});
}

void ExtractsPanel::select(const QString& id)
{
    const auto before = shownExtract();
    selected_ = id;
    const auto after = shownExtract();
    if (!before || !after || before->id() != after->id()) {
        // Another extract starts its view afresh.
        shown_.reset();
        comparing_ = false;
        previewApplied_ = false;
        applyPreview();
        syncEditor();
    }
    Q_EMIT changed();
}

void ExtractsPanel::showVersion(int number)
{
    shown_ = number;
    syncEditor();
    Q_EMIT changed();
}

void ExtractsPanel::makeStanding()
{
    const auto extract = shownExtract();
    const auto shown = shownVersion();
    if (!extract || !shown || !canMakeStanding())
        return;
    const auto saved = services_.store.chooseVersion(extract->id(), shown->number, extract->fileHash, meeting_.files);
    if (saved)
        extractSaved(*saved);
    else
        changeRefused({extract->id(), ExtractsFailure::from(saved.error()), true, std::nullopt});
}

void ExtractsPanel::copy()
{
    const auto extract = shownExtract();
    const auto shown = shownVersion();
    if (!extract || !shown)
        return;
    const QList<ExtractLine> lines =
        onScreen_ && onScreen_->first == linesKey(*shown) ? onScreen_->second : shown->shownLines();
    const QString text = services_.store.markdown(extract->definition, lines, document_->title, document_->startedAt);
    if (services_.copyText)
        services_.copyText(text);
    else if (QGuiApplication::clipboard())
        QGuiApplication::clipboard()->setText(text);
}

void ExtractsPanel::showInFileManager()
{
    const auto extract = shownExtract();
    if (!extract || !environment_.revealFiles)
        return;
    const QString path = meeting_.files.extractFile(extract->id());
    const QString shown = QFileInfo::exists(path) ? path : MeetingsFolder::nearestExisting(meeting_.files.folder());
    environment_.revealFiles({shown}, [self = QPointer(this)] {
        if (self)
            self->setProblem(localizedText("files.openFailed"));
    });
}

void ExtractsPanel::regenerate(const QString& modelID)
{
    const auto extract = shownExtract();
    const auto option = ExtractsModelOption::find(ExtractsModelOption::options(services_.settings), modelID);
    if (!extract || !option || option->unavailable || !canRegenerate())
        return;
    const auto language = this->language();
    if (!language) {
        setProblem(localizedText("extracts.noLanguage"));
        return;
    }
    const ExtractsJob job(document_->files, *language, document_->plan.goal, {extract->definition}, option->model,
                          duration());
    if (!services_.queue.enqueue(job))
        setProblem(localizedText("extracts.notQueued"));
}

void ExtractsPanel::playAt(double seconds)
{
    if (canPlay() && ExtractLinesEditor::timeMark(seconds))
        services_.playFrom(seconds);
}

void ExtractsPanel::act(const QString& action, const QString& argument)
{
    if (action == QLatin1String("extractsDismissRefused"))
        services_.queue.setRefused(std::nullopt, meeting_.files);
    else
        passNotice_.handle(action, argument);
}

void ExtractsPanel::extractSaved(const MeetingExtract& extract)
{
    if (closing_)
        return;
    problem_.reset();
    if (document_)
        for (MeetingExtract& held : document_->extracts)
            if (held.id() == extract.id()) {
                held = extract;
                break;
            }
    syncEditor();
    Q_EMIT changed();
}

void ExtractsPanel::changeRefused(const RefusedChange& change)
{
    // Kept by the queue, so the meeting's page shows it next time even when this one closes.
    services_.queue.setRefused(change, meeting_.files);
    if (closing_)
        return;
    ++resets_;
    // The editor starts again from the stored lines, then from what the files hold now.
    syncEditor();
    load();
    Q_EMIT changed();
}

} // namespace vesmar
