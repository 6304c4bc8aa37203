/*
 * Builds the rows for models kept on this computer and on saved servers, and carries out the
 * downloads and removals behind their buttons. Rows are made anew from the owners on each call; an
 * owner may be null, and its models then get no row. The owners' signals pass through
 * followDownloads, which drops outdated removal failures before it emits changed. A removal goes
 * from act, with the row's key, through the question held in asking_ to remove, which has the
 * owner move the model to the trash, and ends in answered. reset raises round_, so later answers
 * to earlier removals are ignored.
 */
#include "pages/settings/SavedModelsSection.h"

#include "pages/shared/Recorder.h"
#include "base/Tasks.h"
#include "extracts/BuiltInExtractsModelFiles.h"
#include "extracts/ExtractsQueue.h"
#include "finalpass/FinalTranscriptQueue.h"
#include "pages/shared/ExtractsModelNotice.h"
#include "pages/settings/ModelChoiceTexts.h"
#include "pages/shared/FinalPassNotice.h"
#include "pages/shared/NoticeItems.h"
#include "settings/AppSettings.h"
#include "speakers/SpeakersModel.h"
#include "texts/Formats.h"
#include "texts/ModelMessages.h"
#include "texts/SpaceMessages.h"
#include "texts/Texts.h"

#include <algorithm>

namespace vesmar {

using NoticeItems::button;

namespace {

// Joins several lambdas into one visitor, and std::visit picks the one for the alternative held.
// The visits below have no catch-all lambda, so a new kind of RemovableModel does not compile
// until each of them handles it.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

const QString kParakeetName = QStringLiteral("Parakeet v3");

// Gives a row every key with a neutral value, so rows of all kinds have the same shape and later
// steps overwrite only what differs. The place starts as this computer; serverRows replaces it.
QVariantMap emptyRow(const QString& key, const QString& name, const QString& detail)
{
    return {{"key", key},
            {"name", name},
            {"detail", detail},
            {"placeSymbol", QStringLiteral("laptopcomputer")},
            {"placeText", modelPlaceText(std::nullopt)},
            {"dimmed", false},
            {"status", QString()},
            {"statusTint", QString()},
            {"statusMono", false},
            {"progress", -1.0},
            {"buttons", QVariantList()},
            {"removable", false},
            {"removeEnabled", false},
            {"note", QString()},
            {"noteWarns", false}};
}

// A download control's notice items laid into a row: its text as the status, its bar, its
// buttons.
void takeItems(QVariantMap& row, const QVariantList& items)
{
    // Buttons of several items are gathered into one list, while a later text or progress item
    // overwrites an earlier one.
    QVariantList buttons;
    for (const QVariant& item : items) {
        const QVariantMap map = item.toMap();
        const QString kind = map.value("kind").toString();
        if (kind == QLatin1String("text")) {
            row["status"] = map.value("text");
            row["statusTint"] = map.value("tint");
            row["statusMono"] = map.value("mono");
        } else if (kind == QLatin1String("progress")) {
            const double value = map.value("value").toDouble();
            // Any negative value becomes -2.0, a bar without a known fraction, because -1.0 is
            // what emptyRow gives a row with no bar. So -1.0 turns into -2.0, and 0.35 stays 0.35.
            row["progress"] = value < 0 ? -2.0 : value;
        } else if (kind == QLatin1String("buttons")) {
            buttons += map.value("buttons").toList();
        }
    }
    row["buttons"] = buttons;
}

} // namespace

// The owners are kept as plain pointers and not owned here, so they must outlive this section or
// at least its use. Without a trash of its own the section takes the system's.
SavedModelsSection::SavedModelsSection(AppSettings& settings, Owners owners, QObject* parent)
    : QObject(parent)
    , settings_(settings)
    , finals_(owners.finals)
    , extracts_(owners.extracts)
    , recorder_(owners.recorder)
    , speakers_(owners.speakers)
    , trash_(owners.trash ? std::move(owners.trash) : files::systemTrash())
{
    // Failures handed in by the caller are shown from the start, as if they had happened in this
    // section.
    for (const auto& [model, failure] : owners.removalFailed)
        removalFailed_[key(model)] = failure;
    // Settings changes go straight to changed, since they start no download. Whatever the model
    // owners report goes through followDownloads, which must see each change of the downloads.
    const auto follow = [this] { followDownloads(); };
    for (auto signal : {&AppSettings::modelChoicesChanged, &AppSettings::offlineModeChanged,
                        &AppSettings::finalTranscriptModelChanged})
        connect(&settings_, signal, this, &SavedModelsSection::changed);
    if (finals_)
        for (auto signal : {&FinalTranscriptQueue::downloadsChanged, &FinalTranscriptQueue::modelsGenerationChanged,
                            &FinalTranscriptQueue::engineBusyChanged, &FinalTranscriptQueue::passesChanged})
            connect(finals_, signal, this, follow);
    if (extracts_)
        for (auto signal : {&ExtractsQueue::modelDownloadChanged, &ExtractsQueue::modelBrokenChanged,
                            &ExtractsQueue::modelGenerationChanged, &ExtractsQueue::passesChanged})
            connect(extracts_, signal, this, follow);
    if (recorder_)
        connect(recorder_, &Recorder::changed, this, follow);
    if (speakers_)
        for (auto signal : {&SpeakersModel::modelPresentChanged, &SpeakersModel::downloadChanged,
                            &SpeakersModel::runningChanged, &SpeakersModel::voicePrintsRunningChanged,
                            &SpeakersModel::removingChanged})
            connect(speakers_, signal, this, follow);
    // Only a change of the downloads drops failures, not what runs when the pane is made.
    for (const RemovableModel& model : models())
        if (removalBlock(model) == ModelRemovalBlock::downloading)
            downloading_.append(key(model));
}

// The key names a model in its row, in the argument of its remove button, in removalFailed_ and in
// downloading_. fromKey must undo it exactly, so a change here needs the same change there.
QString SavedModelsSection::key(const RemovableModel& model)
{
    return std::visit(Overloaded{[](const RemovableModel::Final& f) { return QString(QStringLiteral("final:") + rawValue(f.model)); },
                                 [](const RemovableModel::Extracts&) { return QStringLiteral("extracts"); },
                                 [](const RemovableModel::Parakeet&) { return QStringLiteral("parakeet"); },
                                 [](const RemovableModel::Speaker&) { return QStringLiteral("speaker"); }},
                      model.value);
}

std::optional<RemovableModel> SavedModelsSection::fromKey(const QString& key)
{
    if (key.startsWith(QLatin1String("final:"))) {
        // Six characters are the length of "final:", so what remains is the raw value. A raw value
        // that names no final model gives nothing, and act then ignores the request.
        if (const auto model = finalModelFromRaw(key.mid(6)))
            return RemovableModel{RemovableModel::Final{*model}};
        return std::nullopt;
    }
    if (key == QLatin1String("extracts"))
        return RemovableModel{RemovableModel::Extracts{}};
    if (key == QLatin1String("parakeet"))
        return RemovableModel{RemovableModel::Parakeet{}};
    if (key == QLatin1String("speaker"))
        return RemovableModel{RemovableModel::Speaker{}};
    return std::nullopt;
}

// Every removable model whose owner is here, in the pane's order.
std::vector<RemovableModel> SavedModelsSection::models() const
{
    std::vector<RemovableModel> result;
    if (finals_)
        for (FinalModel model : finalModel::allCases)
            result.push_back({RemovableModel::Final{model}});
    if (extracts_)
        result.push_back({RemovableModel::Extracts{}});
    if (recorder_)
        result.push_back({RemovableModel::Parakeet{}});
    if (speakers_)
        result.push_back({RemovableModel::Speaker{}});
    return result;
}

// Empty means that nothing stands in the way, and that is also the answer without an owner. It
// does not say that the model is there to remove; onThisComputer decides that.
std::optional<ModelRemovalBlock> SavedModelsSection::removalBlock(const RemovableModel& model) const
{
    return std::visit(Overloaded{[&](const RemovableModel::Final& f) {
                                     return finals_ ? finals_->modelRemovalBlock(f.model) : std::nullopt;
                                 },
                                 [&](const RemovableModel::Extracts&) {
                                     return extracts_ ? extracts_->builtInModelUse() : std::nullopt;
                                 },
                                 [&](const RemovableModel::Parakeet&) {
                                     return recorder_ ? recorder_->speechModelRemovalBlock() : std::nullopt;
                                 },
                                 [&](const RemovableModel::Speaker&) {
                                     return speakers_ ? speakers_->modelRemovalBlock() : std::nullopt;
                                 }},
                      model.value);
}

// A model counts as here only when it is complete: one that is being downloaded does not, even if
// an older copy is present, and neither does a broken extracts model. The answer decides whether a
// removal may be asked for and whether a row gets a note.
bool SavedModelsSection::onThisComputer(const RemovableModel& model) const
{
    return std::visit(
        Overloaded{[&](const RemovableModel::Final& f) {
                       return finals_ && !finals_->downloads().contains(f.model) && finals_->hasModel(f.model);
                   },
                   [&](const RemovableModel::Extracts&) {
                       return extracts_ && !extracts_->modelDownload() && extracts_->builtInModelPresent()
                           && !extracts_->modelBroken();
                   },
                   [&](const RemovableModel::Parakeet&) {
                       if (!recorder_)
                           return false;
                       const auto kind = recorder_->modelState().kind;
                       // Every other state counts as here, a failed one included, so a speech
                       // model that does not load can still be removed.
                       return kind != ModelState::Kind::notDownloaded && kind != ModelState::Kind::downloading;
                   },
                   [&](const RemovableModel::Speaker&) {
                       return speakers_ && speakers_->modelPresent() && !speakers_->downloading();
                   }},
        model.value);
}

// Final models can be removed only from a store that marks complete downloads.
bool SavedModelsSection::removable(const RemovableModel& model) const
{
    if (std::holds_alternative<RemovableModel::Final>(model.value))
        return finals_ && finals_->modelsRequireMarker();
    return true;
}

// Fills a row for a model that is here. A blocked removal keeps its button but disables it, and
// addNote then gives the reason; a model that is not removable gets no button at all.
void SavedModelsSection::downloadedView(QVariantMap& row, const RemovableModel& model, const QString& text) const
{
    row["status"] = text;
    row["statusTint"] = QStringLiteral("secondary");
    const bool canRemove = removable(model);
    const bool enabled = !removalBlock(model).has_value();
    row["removable"] = canRemove;
    row["removeEnabled"] = enabled;
    if (canRemove)
        row["buttons"] = QVariantList{QVariantMap{{"text", localizedText(QStringLiteral("models.removeModel"))},
                                                  {"symbol", QStringLiteral("trash")},
                                                  {"action", QStringLiteral("removeModel")},
                                                  {"enabled", enabled},
                                                  {"argument", key(model)}}};
}

// Shows at most one note, the most pressing first: a block, then the failure of the last removal,
// then a live model in the failed state. A kept failure is therefore hidden while the model is in
// use and comes back once it is free.
void SavedModelsSection::addNote(QVariantMap& row, const RemovableModel& model) const
{
    if (!onThisComputer(model) || !removable(model))
        return;
    const auto setNote = [&row](const QString& text, bool warns) {
        row["note"] = text;
        row["noteWarns"] = warns;
    };
    // An empty block equals neither value, so an unblocked model goes on to the failure checks.
    const auto block = removalBlock(model);
    if (block == ModelRemovalBlock::inUse)
        setNote(removeInUseText(model), false);
    else if (block == ModelRemovalBlock::downloading)
        setNote(localizedText(QStringLiteral("models.removeWhileDownloading")), false);
    else if (const auto failure = removalFailure(model))
        setNote(modelRemovalFailureText(*failure, model), true);
    else if (std::holds_alternative<RemovableModel::Parakeet>(model.value)
             && recorder_->modelState().kind == ModelState::Kind::failed)
        setNote(localizedText(QStringLiteral("model.failed")), true);
}

// The owner of the model must not be null, as the branches use it without a check. rows keeps to
// this by listing only models whose owner is present.
QVariantMap SavedModelsSection::modelRow(const RemovableModel& model) const
{
    const QString k = key(model);
    QVariantMap row;
    if (const auto* final = std::get_if<RemovableModel::Final>(&model.value)) {
        row = emptyRow(k, finalModel::displayName(final->model), modelRoleName(ModelRole::final));
        // This is the test onThisComputer makes for a final model. The two must agree, or a row
        // could show a download control together with a note about removal.
        if (!finals_->downloads().contains(final->model) && finals_->hasModel(final->model))
            downloadedView(row, model,
                           localizedFormat(QStringLiteral("settings.finalModel.downloaded"),
                                           modelSizeText(finalModel::downloadBytes(final->model))));
        else
            takeItems(row, FinalPassNotice::downloadControl(*finals_, final->model, false));
    } else if (std::holds_alternative<RemovableModel::Extracts>(model.value)) {
        row = emptyRow(k, localizedText(QStringLiteral("models.extractsDefault")), modelRoleName(ModelRole::extracts));
        // A broken model gets the download control even though its files are present, so it can be
        // fetched again and is not offered for removal.
        if (extracts_->modelDownload() || !extracts_->builtInModelPresent() || extracts_->modelBroken())
            takeItems(row, ExtractsModelNotice::downloadControl(*extracts_));
        else
            downloadedView(row, model,
                           localizedFormat(QStringLiteral("settings.finalModel.downloaded"),
                                           modelSizeText(BuiltInExtractsModel::bytes)));
    } else if (std::holds_alternative<RemovableModel::Parakeet>(model.value)) {
        row = emptyRow(k, kParakeetName, modelRoleName(ModelRole::live));
        const ModelState state = recorder_->modelState();
        // The same figure as the recorder page's download button.
        const QString bytes = modelSizeText(recorder_->speechModelBytes());
        if (state.kind == ModelState::Kind::notDownloaded) {
            // A problem left by the last attempt adds an orange status, and the download button is
            // there either way, so the user can try again.
            if (state.problem) {
                row["status"] = localizedText(*state.problem == DownloadProblem::refused
                                                  ? QStringLiteral("model.downloadRefused")
                                                  : QStringLiteral("final.downloadFailed"));
                row["statusTint"] = QStringLiteral("orange");
            }
            row["buttons"] = QVariantList{
                button(localizedFormat(QStringLiteral("models.downloadSize"), bytes), QStringLiteral("liveDownload"))};
        } else if (state.kind == ModelState::Kind::downloading) {
            row["status"] = state.fraction
                ? localizedFormat(QStringLiteral("final.downloading"), percentText(*state.fraction))
                : localizedText(QStringLiteral("final.downloadStarting"));
            row["statusTint"] = QStringLiteral("secondary");
            row["statusMono"] = true;
            // Until the fraction is known the bar gets -2.0 and the status says that the download
            // is starting; a fraction of 0.4 goes through unchanged.
            row["progress"] = state.fraction ? *state.fraction : -2.0;
            row["buttons"] = QVariantList{
                button(localizedText(QStringLiteral("final.cancelDownload")), QStringLiteral("liveCancelDownload"))};
        } else {
            // Reached in every state but the two above, just as in onThisComputer, so a model that
            // failed still shows as downloaded and addNote adds the warning.
            downloadedView(row, model, localizedFormat(QStringLiteral("models.downloadedSize"), bytes));
        }
    } else {
        // The last branch takes whatever is left, which is the speaker model. A new kind of model
        // needs a branch before it, since the compiler does not ask for one here.
        row = emptyRow(k, localizedText(QStringLiteral("models.speakerModel")),
                       localizedText(QStringLiteral("models.speakerModelDetail")));
        const auto& download = speakers_->download();
        if (speakers_->modelPresent() && !speakers_->downloading()) {
            downloadedView(row, model,
                           localizedFormat(QStringLiteral("models.downloadedSize"),
                                           modelSizeText(SpeakersModel::downloadSize)));
        } else if (speakers_->downloading()) {
            row["status"] = localizedFormat(QStringLiteral("final.downloading"), percentText(speakers_->downloadFraction()));
            row["statusTint"] = QStringLiteral("secondary");
            row["statusMono"] = true;
            row["progress"] = speakers_->downloadFraction();
            row["buttons"] = QVariantList{
                button(localizedText(QStringLiteral("final.cancelDownload")), QStringLiteral("speakerCancelDownload"))};
        } else {
            // The failure is read only when the model is neither present nor being downloaded, so
            // a new attempt or a finished download hides it.
            if (const auto* failed = std::get_if<SpeakersModel::Download::Failed>(&download.value)) {
                row["status"] = speakersFailureText(failed->failure);
                row["statusTint"] = QStringLiteral("orange");
            }
            row["buttons"] = QVariantList{button(
                localizedFormat(QStringLiteral("models.downloadSize"), modelSizeText(SpeakersModel::downloadSize)),
                QStringLiteral("speakerDownload"))};
        }
    }
    // Comes last because the note depends on the model's state and not on the branch taken; for a
    // model that is not here it adds nothing.
    addNote(row, model);
    return row;
}

QVariantList SavedModelsSection::serverRows() const
{
    // Models and servers are read from one local copy, so each model is matched with the servers
    // of the same state of the settings.
    const ModelChoices choices = settings_.modelChoices();
    QVariantList rows;
    for (const ServerModel& model : choices.models) {
        const ModelServer* server = choices.server(model.serverID);
        // A model whose server is no longer among the saved ones is left out.
        if (!server)
            continue;
        // A server on this computer keeps the laptop symbol and has no place to name. For the
        // others the stored place chooses between the cloud and the rack.
        const bool here = server->isOnThisMac();
        const bool unavailable = ModelChoiceTexts::unavailableOffline(*server, settings_.offlineMode());
        // These rows have no key and get no buttons, so a server's model cannot be removed from
        // here.
        QVariantMap row = emptyRow(QString(), model.name, server->label + QStringLiteral(" · ") + modelKindName(model.kind));
        row["placeSymbol"] = here ? "laptopcomputer" : server->place == OffMacPlace::cloud ? "cloud" : "server.rack";
        row["placeText"] = modelPlaceText(here ? std::nullopt : std::optional(server->place));
        row["dimmed"] = unavailable;
        if (unavailable) {
            row["status"] = localizedText(QStringLiteral("models.unavailableOffline"));
            row["statusTint"] = QStringLiteral("secondary");
        }
        rows.append(row);
    }
    return rows;
}

QVariantList SavedModelsSection::rows() const
{
    QVariantList rows;
    // The pane's order of rows differs from the order of removable models: the live model first.
    std::vector<RemovableModel> ordered;
    if (recorder_)
        ordered.push_back({RemovableModel::Parakeet{}});
    if (finals_)
        for (FinalModel model : finalModel::allCases)
            ordered.push_back({RemovableModel::Final{model}});
    if (extracts_)
        ordered.push_back({RemovableModel::Extracts{}});
    if (speakers_)
        ordered.push_back({RemovableModel::Speaker{}});
    for (const RemovableModel& model : ordered)
        rows.append(modelRow(model));
    return rows + serverRows();
}

ExtractsQueue* SavedModelsSection::extracts() const
{
    return extracts_;
}

QString SavedModelsSection::footer() const
{
    return localizedFormat(QStringLiteral("models.extractsDefaultState"), BuiltInExtractsModel::name,
                           modelSizeText(BuiltInExtractsModel::bytes));
}

std::optional<ModelRemovalFailure> SavedModelsSection::removalFailure(const RemovableModel& model) const
{
    // The pointer-like iterator is turned into a copy, so the caller's value stays valid when
    // removalFailed_ changes.
    const auto found = removalFailed_.constFind(key(model));
    return found == removalFailed_.constEnd() ? std::nullopt : std::optional(*found);
}

QString SavedModelsSection::questionTitle() const
{
    if (!asking_)
        return {};
    // The question has names of its own for two models: the extracts model appears here by its
    // real name and in its row by a localized one, and the speaker model also uses a different
    // text.
    const QString name = std::visit(
        Overloaded{[](const RemovableModel::Final& f) { return finalModel::displayName(f.model); },
                   [](const RemovableModel::Extracts&) { return BuiltInExtractsModel::name; },
                   [](const RemovableModel::Parakeet&) { return kParakeetName; },
                   [](const RemovableModel::Speaker&) { return localizedText(QStringLiteral("models.speakerModelName")); }},
        asking_->value);
    return localizedFormat(QStringLiteral("models.removeModelTitle"), name);
}

QString SavedModelsSection::questionMessage() const
{
    if (!asking_)
        return {};
    const ModelChoices choices = settings_.modelChoices();
    // Gives the size to show and whether work would have to wait without the model. All four
    // lambdas must return the same pair type, as std::visit demands, hence the std::int64_t casts.
    const auto [bytes, waits] = std::visit(
        Overloaded{[&](const RemovableModel::Final& f) {
                       const QString id = builtInModel::id(builtInModel::forFinalModel(f.model));
                       const auto assigned = choices.assignment(ModelRole::final).languages;
                       // A final model is missed if it is the default or is assigned to even one
                       // language. If it is the default for none but assigned to a single
                       // language, the message still gets its second sentence.
                       const bool used = settings_.defaultModelID(ModelRole::final) == id
                           || std::any_of(assigned.begin(), assigned.end(), [&](const QString& v) { return v == id; });
                       return std::pair(finalModel::downloadBytes(f.model), used);
                   },
                   [&](const RemovableModel::Extracts&) {
                       return std::pair(BuiltInExtractsModel::bytes, choices.usesBuiltInExtracts());
                   },
                   [&](const RemovableModel::Parakeet&) {
                       // The live and speaker models have no replacement to choose in the settings
                       // read here, so their message always speaks of waiting.
                       return std::pair(std::int64_t(recorder_ ? recorder_->speechModelBytes() : 0), true);
                   },
                   [&](const RemovableModel::Speaker&) {
                       return std::pair(speakers_ ? SpeakersModel::downloadSize : std::int64_t(0), true);
                   }},
        asking_->value);
    QString message = localizedFormat(QStringLiteral("models.removeModelNote"), modelSizeText(bytes));
    if (waits)
        message += QLatin1Char(' ') + removeWaitsText(*asking_);
    return message;
}

void SavedModelsSection::remove()
{
    // Takes the model and closes the question in one step, so a second confirmation finds nothing
    // and cannot start another removal.
    const auto model = std::exchange(asking_, std::nullopt);
    if (!model)
        return;
    // The old failure goes before the new attempt, so the pane does not show it while the move is
    // under way.
    removalFailed_.remove(key(*model));
    Q_EMIT changed();
    QFuture<std::optional<ModelRemovalFailure>> answer;
    if (const auto* final = std::get_if<RemovableModel::Final>(&model->value)) {
        if (!finals_)
            return;
        answer = finals_->moveModelToTrash(final->model, trash_);
    } else if (std::holds_alternative<RemovableModel::Extracts>(model->value)) {
        if (!extracts_)
            return;
        // The extracts queue answers at once, so this branch reports directly and returns; the
        // other owners give a future that is followed below.
        const auto moved = extracts_->moveBuiltInModelToTrash(trash_);
        answered(*model, moved ? std::nullopt : std::optional(moved.error()));
        return;
    } else if (std::holds_alternative<RemovableModel::Parakeet>(model->value)) {
        if (!recorder_)
            return;
        answer = recorder_->moveSpeechModelToTrash(trash_);
    } else {
        if (!speakers_)
            return;
        answer = speakers_->moveModelToTrash(trash_);
    }
    // The model and the round are copied into the callback, since the locals are gone when it
    // runs. A removal begun in round 0 and answered after a reset finds round_ at 1 and is
    // dropped. A future that ended without a result is skipped, as there is nothing to read.
    whenDone(answer, this, [this, model = *model, round = round_](QFuture<std::optional<ModelRemovalFailure>> done) {
        if (done.resultCount() > 0 && round == round_)
            answered(model, done.result());
    });
}

void SavedModelsSection::reset()
{
    // Moves already started are not stopped; raising the number only keeps their answers from
    // showing up in the pane.
    ++round_;
    asking_.reset();
    removalFailed_.clear();
    Q_EMIT changed();
}

void SavedModelsSection::answered(const RemovableModel& model, const std::optional<ModelRemovalFailure>& failure)
{
    // Success records nothing, because the row is built from the owner's state and not from this
    // answer.
    if (!failure)
        return;
    // A blocked removal records nothing: the note shows the block itself.
    if (std::holds_alternative<ModelRemovalFailure::IsLink>(failure->value)
        || (std::holds_alternative<ModelRemovalFailure::NotMoved>(failure->value) && onThisComputer(model))) {
        // A failed move is kept only while the model is still here, as there is nothing left to
        // remove otherwise. A link is recorded in either case, and every other failure is dropped.
        removalFailed_[key(model)] = *failure;
        Q_EMIT changed();
    }
}

void SavedModelsSection::followDownloads()
{
    // models lists in a fixed order, so two lists are equal exactly when the same models are being
    // downloaded.
    QStringList downloading;
    for (const RemovableModel& model : models())
        if (removalBlock(model) == ModelRemovalBlock::downloading)
            downloading.append(key(model));
    if (downloading != downloading_) {
        downloading_ = downloading;
        // Only models being downloaded now lose their failure. If the list goes from "speaker" to
        // "extracts", "speaker", both are cleared; if it becomes empty, no failure is touched.
        for (const QString& k : downloading)
            removalFailed_.remove(k);
    }
    // Emitted even when the downloads are the same, because the signal may report something else
    // that rows show, such as a model coming into use.
    Q_EMIT changed();
}

void SavedModelsSection::act(const QString& action, const QString& argument)
{
    if (action == QLatin1String("removeModel")) {
        // The state is checked again here, because the model may have gone or begun to download
        // since the button was drawn. An unknown key fails the first test, and no question opens.
        if (const auto model = fromKey(argument); model && onThisComputer(*model) && removable(*model)) {
            asking_ = model;
            Q_EMIT changed();
        }
    } else if (action == QLatin1String("confirmRemoveModel")) {
        remove();
    } else if (action == QLatin1String("cancelRemoveModel")) {
        if (asking_) {
            asking_.reset();
            Q_EMIT changed();
        }
    } else if (action == QLatin1String("liveDownload")) {
        if (recorder_)
            recorder_->downloadSpeechModel(false);
    } else if (action == QLatin1String("liveCancelDownload")) {
        if (recorder_)
            recorder_->cancelSpeechModelDownload();
    } else if (action == QLatin1String("speakerDownload")) {
        if (speakers_)
            speakers_->downloadModel();
    } else if (action == QLatin1String("speakerCancelDownload")) {
        if (speakers_)
            speakers_->cancelDownload();
    } else if (finals_ && (action == QLatin1String("finalDownload") || action == QLatin1String("finalCancelDownload"))) {
        // The argument tells which final model is meant; the live and speaker actions above need
        // none, as there is one model of each.
        FinalPassNotice::actOnDownload(*finals_, action, argument);
    } else if (extracts_) {
        // Takes every name not matched above, so a new action needs its own branch before this
        // one.
        ExtractsModelNotice::actOnDownload(*extracts_, action);
    }
}

} // namespace vesmar
