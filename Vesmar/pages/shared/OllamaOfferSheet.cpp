#include "pages/shared/OllamaOfferSheet.h"

#include "pages/shared/PageLog.h"
#include "base/ErrorLog.h"
#include "base/Log.h"
#include "extracts/BuiltInExtractsModelFiles.h"
#include "extracts/ExtractsQueue.h"
#include "settings/AppSettings.h"
#include "texts/Formats.h"
#include "texts/ModelMessages.h"
#include "texts/Texts.h"

#include <algorithm>

namespace vesmar {

namespace {

const OllamaPinnedModel& pinned()
{
    return OllamaPinnedModel::pinned;
}

} // namespace

OllamaOfferSheet::OllamaOfferSheet(AppSettings& settings, const OllamaService& ollama, ExtractsQueue* extracts,
                                   Actions actions, Start start, files::Trash trash, QObject* parent)
    : QObject(parent)
    , settings_(settings)
    , ollama_(ollama)
    , extracts_(extracts)
    , actions_(std::move(actions))
    , trash_(trash ? std::move(trash) : files::systemTrash())
    , detection_(std::move(start.detection))
    , install_(std::move(start.install))
    , picked_(std::move(start.picked))
    , step_(std::move(start.step))
{
    connect(&settings_, &AppSettings::modelChoicesChanged, this, &OllamaOfferSheet::changed);
    if (extracts_)
        for (auto signal : {&ExtractsQueue::modelDownloadChanged, &ExtractsQueue::modelBrokenChanged,
                            &ExtractsQueue::modelGenerationChanged, &ExtractsQueue::passesChanged})
            connect(extracts_, signal, this, &OllamaOfferSheet::changed);
    // A detection the creator made is not repeated.
    if (!detection_)
        detect();
}

OllamaOfferSheet::~OllamaOfferSheet()
{
    link_->detach();
    if (installTask_)
        installTask_->cancel();
}

OllamaOfferSheet::Step OllamaOfferSheet::shownStep() const
{
    if (step_)
        return *step_;
    return {canDecline() ? Step::Kind::question : Step::Kind::models, {}};
}

QString OllamaOfferSheet::step() const
{
    switch (shownStep().kind) {
    case Step::Kind::question: return QStringLiteral("question");
    case Step::Kind::models: return QStringLiteral("models");
    case Step::Kind::cleanup: return QStringLiteral("cleanup");
    }
    return {};
}

QString OllamaOfferSheet::declineText() const
{
    if (settings_.modelChoices().usesBuiltInExtracts())
        return localizedFormat(QStringLiteral("ollama.decline.builtIn"), BuiltInExtractsModel::name);
    return localizedText(QStringLiteral("ollama.decline"));
}

QString OllamaOfferSheet::detection() const
{
    if (!detection_)
        return QStringLiteral("checking");
    if (std::holds_alternative<OllamaDetection::NotFound>(detection_->value))
        return QStringLiteral("notFound");
    if (std::holds_alternative<OllamaDetection::NotRunning>(detection_->value))
        return QStringLiteral("notRunning");
    return QStringLiteral("running");
}

// Language models that run on this computer; cloud models never do.
QList<OllamaModel> OllamaOfferSheet::localModels() const
{
    return detection_ ? detection_->localLanguageModels() : QList<OllamaModel>();
}

QVariantList OllamaOfferSheet::models() const
{
    QVariantList rows;
    for (const OllamaModel& model : localModels())
        rows.append(QVariantMap{{"name", model.name},
                                {"size", model.bytes >= 1 ? byteCountText(model.bytes) : QString()},
                                {"picked", picked_ == model.name}});
    return rows;
}

std::optional<OllamaModel> OllamaOfferSheet::chosenModel() const
{
    if (!picked_)
        return std::nullopt;
    for (const OllamaModel& model : localModels())
        if (model.name == *picked_)
            return model;
    return std::nullopt;
}

bool OllamaOfferSheet::showsInstall() const
{
    const auto* running = detection_ ? std::get_if<OllamaDetection::Running>(&detection_->value) : nullptr;
    if (!running)
        return false;
    const bool listed = std::any_of(running->models.begin(), running->models.end(), [](const OllamaModel& model) {
        return !model.isCloud && model.name == pinned().name;
    });
    return !listed || install_.kind != Install::Kind::idle;
}

QString OllamaOfferSheet::install() const
{
    switch (install_.kind) {
    case Install::Kind::idle: return QStringLiteral("idle");
    case Install::Kind::running: return QStringLiteral("running");
    case Install::Kind::failed: return QStringLiteral("failed");
    }
    return {};
}

QString OllamaOfferSheet::installButton() const
{
    return localizedFormat(QStringLiteral("ollama.install"), pinned().displayName, modelSizeText(pinned().bytes));
}

QString OllamaOfferSheet::installText() const
{
    const auto& progress = install_.progress;
    if (!progress || progress->total < 1)
        return localizedText(QStringLiteral("ollama.installStarting"));
    return localizedFormat(QStringLiteral("ollama.installing"), byteCountText(progress->completed),
                           byteCountText(progress->total));
}

double OllamaOfferSheet::installProgress() const
{
    const auto& progress = install_.progress;
    if (!progress || progress->total < 1)
        return -1;
    return std::min(1.0, static_cast<double>(progress->completed) / static_cast<double>(progress->total));
}

QString OllamaOfferSheet::savedText() const
{
    const Step shown = shownStep();
    return shown.kind == Step::Kind::cleanup ? localizedFormat(QStringLiteral("ollama.saved"), shown.model) : QString();
}

QString OllamaOfferSheet::cleanupText() const
{
    return localizedFormat(QStringLiteral("ollama.cleanup"), BuiltInExtractsModel::name,
                           modelSizeText(BuiltInExtractsModel::bytes));
}

bool OllamaOfferSheet::canTrash() const
{
    return !extracts_ || extracts_->canRemoveBuiltInModel();
}

void OllamaOfferSheet::detect(std::function<void()> then)
{
    detection_.reset();
    Q_EMIT changed();
    whenDone(ollama_.detect(), this, [this, then = std::move(then)](QFuture<OllamaDetection> done) {
        if (done.resultCount() > 0) {
            detection_ = done.result();
            QStringList names;
            for (const OllamaModel& model : localModels())
                names.append(model.name);
            if (names.size() == 1)
                picked_ = names.first();
            else if (picked_ && !names.contains(*picked_))
                picked_.reset();
            Q_EMIT changed();
        }
        if (then)
            then();
    });
}

void OllamaOfferSheet::accept()
{
    const auto chosen = chosenModel();
    if (!chosen || installing())
        return;
    // Every listed name counts for the server's listing, cloud models included.
    QStringList listed;
    if (const auto* running = detection_ ? std::get_if<OllamaDetection::Running>(&detection_->value) : nullptr)
        for (const OllamaModel& model : running->models)
            listed.append(model.name);
    if (!settings_.acceptOllamaOffer(chosen->name, listed))
        return;
    if (extracts_ && extracts_->canRemoveBuiltInModel() && !settings_.modelChoices().usesBuiltInExtracts()) {
        step_ = Step{Step::Kind::cleanup, chosen->name};
        Q_EMIT changed();
        return;
    }
    call(actions_.onDone);
}

void OllamaOfferSheet::startInstall()
{
    if (installing())
        return;
    const int install = ++installs_;
    install_ = Install{Install::Kind::running, std::nullopt, {}};
    CancellationToken token;
    installTask_ = token;
    Q_EMIT changed();
    // Reports come from the thread that reads Ollama's answer.
    auto report = [link = link_, install](const OllamaPullProgress& progress) {
        link->post([install, progress](OllamaOfferSheet& self) { self.progressed(install, progress); });
    };
    whenDone(ollama_.pull(pinned().name, std::move(report), token), this,
             [this, install](QFuture<std::expected<void, OllamaPullFailure>> done) {
                 installEnded(install, resultOrCancelled(done));
             });
}

void OllamaOfferSheet::progressed(int install, const OllamaPullProgress& progress)
{
    // A late report never revives a finished or cancelled install.
    if (install != installs_ || install_.kind != Install::Kind::running)
        return;
    install_.progress = progress;
    Q_EMIT changed();
}

void OllamaOfferSheet::installEnded(int install, const std::expected<void, OllamaPullFailure>& outcome)
{
    if (install != installs_)
        return;
    const bool cancelled = (installTask_ && installTask_->isCancelled())
        || (!outcome && std::holds_alternative<CancellationError>(outcome.error()));
    if (outcome) {
        install_ = Install{};
        detect([this] {
            const QList<OllamaModel> local = localModels();
            if (std::any_of(local.begin(), local.end(), [](const OllamaModel& m) { return m.name == pinned().name; }))
                picked_ = pinned().name;
            installTask_.reset();
            Q_EMIT changed();
        });
    } else if (cancelled) {
        qCInfo(settingsLog, "The install in Ollama was cancelled");
        install_ = Install{};
        installTask_.reset();
        detect();
    } else {
        qCInfo(settingsLog, "The install in Ollama did not finish: %s",
               qUtf8Printable(logPrivate(errorLogText(outcome.error()))));
        install_ = Install{Install::Kind::failed, std::nullopt, ollamaFailureText(outcome.error())};
        installTask_.reset();
        Q_EMIT changed();
    }
}

void OllamaOfferSheet::trashBuiltInModel()
{
    if (extracts_) {
        if (extracts_->moveBuiltInModelToTrash(trash_)) {
            call(actions_.onDone);
            return;
        }
    }
    trashFailed_ = true;
    Q_EMIT changed();
}

void OllamaOfferSheet::call(const std::function<void()>& action)
{
    if (action)
        action();
}

void OllamaOfferSheet::act(const QString& action, const QString& argument)
{
    const Step::Kind shown = shownStep().kind;
    if (action == QLatin1String("decline")) {
        if (shown == Step::Kind::question)
            call(actions_.onDecline);
    } else if (action == QLatin1String("useOllama")) {
        if (shown == Step::Kind::question) {
            step_ = Step{Step::Kind::models, {}};
            Q_EMIT changed();
        }
    } else if (action == QLatin1String("back")) {
        if (shown == Step::Kind::models && canDecline() && !installing()) {
            step_ = Step{Step::Kind::question, {}};
            Q_EMIT changed();
        }
    } else if (action == QLatin1String("cancel")) {
        if (shown == Step::Kind::models)
            call(actions_.onCancel);
    } else if (action == QLatin1String("checkAgain")) {
        if (shown == Step::Kind::models && !installing())
            detect();
    } else if (action == QLatin1String("pick")) {
        if (shown == Step::Kind::models && !installing()) {
            picked_ = argument;
            Q_EMIT changed();
        }
    } else if (action == QLatin1String("install")) {
        if (shown == Step::Kind::models && showsInstall())
            startInstall();
    } else if (action == QLatin1String("cancelInstall")) {
        if (installTask_)
            installTask_->cancel();
    } else if (action == QLatin1String("use")) {
        if (shown == Step::Kind::models)
            accept();
    } else if (action == QLatin1String("trash")) {
        if (shown == Step::Kind::cleanup && canTrash())
            trashBuiltInModel();
    } else if (action == QLatin1String("keep")) {
        if (shown == Step::Kind::cleanup)
            call(actions_.onDone);
    }
}

} // namespace vesmar
