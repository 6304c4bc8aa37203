#pragma once

#include "base/Tasks.h"
#include "network/ModelTrash.h"
#include "network/OllamaConnection.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>

namespace vesmar {

class AppSettings;
class ExtractsQueue;

// The step the offer shows, the install of the proposed model, the actions that end the
// offer and the view state a creator may preset.
struct OllamaOfferStep {
    enum class Kind { question, models, cleanup };
    Kind kind = Kind::question;
    QString model; // cleanup: the model just saved
    friend bool operator==(const OllamaOfferStep&, const OllamaOfferStep&) = default;
};

struct OllamaOfferInstall {
    enum class Kind { idle, running, failed };
    Kind kind = Kind::idle;
    std::optional<OllamaPullProgress> progress; // running, after the first report
    QString failure;                            // failed, as interface text
    friend bool operator==(const OllamaOfferInstall&, const OllamaOfferInstall&) = default;
};

// Only a creator that lets the user decline passes onDecline; its presence makes the
// question the first step.
struct OllamaOfferActions {
    std::function<void()> onDecline;
    std::function<void()> onCancel;
    std::function<void()> onDone;
};

// The view state a creator may preset; without a detection one starts at once.
struct OllamaOfferStart {
    std::optional<OllamaDetection> detection;
    OllamaOfferInstall install;
    std::optional<QString> picked;
    std::optional<OllamaOfferStep> step;
};

// The offer to let this computer's Ollama write the extracts: the question, then the pick
// of one of the language models Ollama holds (or the install of the proposed model through
// Ollama), the save as a model server with the picked model as the extracts default, and
// last the offer to move the built-in extracts model to the Trash. Models that Ollama runs
// in its cloud are never offered: they would not stay on this computer. The sheet closes
// itself never; it ends by calling one of its actions.
class OllamaOfferSheet : public QObject {
    Q_OBJECT
    // "question", "models", "cleanup".
    Q_PROPERTY(QString step READ step NOTIFY changed)
    Q_PROPERTY(bool canDecline READ canDecline CONSTANT)
    Q_PROPERTY(QString declineText READ declineText NOTIFY changed)
    // "checking", "notFound", "notRunning", "running".
    Q_PROPERTY(QString detection READ detection NOTIFY changed)
    // The models to pick from: {name, size ("" without one), picked}.
    Q_PROPERTY(QVariantList models READ models NOTIFY changed)
    Q_PROPERTY(bool showsInstall READ showsInstall NOTIFY changed)
    // "idle", "running", "failed".
    Q_PROPERTY(QString install READ install NOTIFY changed)
    Q_PROPERTY(bool installing READ installing NOTIFY changed)
    Q_PROPERTY(QString installButton READ installButton CONSTANT)
    // While running: the text over the bar and its value (-1: no share yet).
    Q_PROPERTY(QString installText READ installText NOTIFY changed)
    Q_PROPERTY(double installProgress READ installProgress NOTIFY changed)
    Q_PROPERTY(QString installFailure READ installFailure NOTIFY changed)
    Q_PROPERTY(bool canUse READ canUse NOTIFY changed)
    Q_PROPERTY(QString savedText READ savedText NOTIFY changed)
    Q_PROPERTY(QString cleanupText READ cleanupText CONSTANT)
    Q_PROPERTY(bool trashFailed READ trashFailed NOTIFY changed)
    Q_PROPERTY(bool canTrash READ canTrash NOTIFY changed)

public:
    using Step = OllamaOfferStep;
    using Install = OllamaOfferInstall;
    using Actions = OllamaOfferActions;
    using Start = OllamaOfferStart;

    // extracts: optional (the tour has none); trash: the user's Trash when not given.
    OllamaOfferSheet(AppSettings& settings, const OllamaService& ollama, ExtractsQueue* extracts, Actions actions,
                     Start start = {}, files::Trash trash = {}, QObject* parent = nullptr);
    // A running install is cancelled.
    ~OllamaOfferSheet() override;

    QString step() const;
    Step shownStep() const;
    bool canDecline() const { return static_cast<bool>(actions_.onDecline); }
    QString declineText() const;
    QString detection() const;
    QVariantList models() const;
    bool showsInstall() const;
    QString install() const;
    const Install& installState() const { return install_; }
    bool installing() const { return install_.kind == Install::Kind::running; }
    QString installButton() const;
    QString installText() const;
    double installProgress() const;
    QString installFailure() const { return install_.failure; }
    bool canUse() const { return chosenModel().has_value() && !installing(); }
    QString savedText() const;
    QString cleanupText() const;
    bool trashFailed() const { return trashFailed_; }
    bool canTrash() const;
    const std::optional<QString>& picked() const { return picked_; }

    // The picked model, when Ollama lists it on this computer.
    std::optional<OllamaModel> chosenModel() const;

    // "decline", "useOllama", "back", "cancel", "checkAgain", "pick" (a model's name),
    // "install", "cancelInstall", "use", "trash", "keep".
    Q_INVOKABLE void act(const QString& action, const QString& argument = {});

Q_SIGNALS:
    void changed();

private:
    QList<OllamaModel> localModels() const;
    void detect(std::function<void()> then = {});
    void accept();
    void startInstall();
    void progressed(int install, const OllamaPullProgress& progress);
    void installEnded(int install, const std::expected<void, OllamaPullFailure>& outcome);
    void trashBuiltInModel();
    void call(const std::function<void()>& action);

    AppSettings& settings_;
    const OllamaService& ollama_;
    QPointer<ExtractsQueue> extracts_;
    Actions actions_;
    files::Trash trash_;
    std::optional<OllamaDetection> detection_;
    Install install_;
    std::optional<QString> picked_;
    std::optional<Step> step_;
    bool trashFailed_ = false;
    // Present exactly while a pull runs.
    std::optional<CancellationToken> installTask_;
    // The thread that reads Ollama's answer reports through it.
    std::shared_ptr<PostLink<OllamaOfferSheet>> link_ = std::make_shared<PostLink<OllamaOfferSheet>>(this);
    int installs_ = 0;
};

} // namespace vesmar
