#pragma once

#include "network/ModelTrash.h"
#include "settings/RemovableModel.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <optional>
#include <utility>
#include <vector>

namespace vesmar {

class AppSettings;
class ExtractsQueue;
class FinalTranscriptQueue;
class Recorder;
class SpeakersModel;

// The Models pane's section of models kept on this computer: the live model, the two final
// Whisper models, the built-in extracts model and the speaker model, each with its download
// or its size and a button that asks before moving it to the Trash; then the models saved
// on servers, read only. The owners of the model files download and remove them; this asks
// the question and keeps the last failed removal of each model to show.
class SavedModelsSection : public QObject {
    Q_OBJECT
    // Rows for ModelRow: {key ("" for a server model), name, detail, placeSymbol, placeText,
    // dimmed, status, statusTint, statusMono, progress (-1 none, -2 running without a share,
    // else 0..1), buttons, removable, removeEnabled, note, noteWarns}.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QString footer READ footer CONSTANT)
    Q_PROPERTY(bool asking READ asking NOTIFY changed)
    Q_PROPERTY(QString questionTitle READ questionTitle NOTIFY changed)
    Q_PROPERTY(QString questionMessage READ questionMessage NOTIFY changed)

public:
    // Each owner is optional: an absent one has no row.
    struct Owners {
        FinalTranscriptQueue* finals = nullptr;
        ExtractsQueue* extracts = nullptr;
        Recorder* recorder = nullptr;
        SpeakersModel* speakers = nullptr;
        // Moves a model file to the Trash; the user's Trash when not given.
        files::Trash trash;
        // Failed removals to show from the start (the screenshot tour's).
        std::vector<std::pair<RemovableModel, ModelRemovalFailure>> removalFailed;
    };

    SavedModelsSection(AppSettings& settings, Owners owners, QObject* parent = nullptr);

    QVariantList rows() const;
    QString footer() const;
    bool asking() const { return asking_.has_value(); }
    QString questionTitle() const;
    QString questionMessage() const;

    // The key of a removable model in rows and actions: "final:large-v3", "final:turbo",
    // "extracts", "parakeet", "speaker".
    static QString key(const RemovableModel& model);
    static std::optional<RemovableModel> fromKey(const QString& key);

    // "removeModel" (key), "confirmRemoveModel", "cancelRemoveModel", "liveDownload",
    // "liveCancelDownload", "speakerDownload", "speakerCancelDownload", and the final and
    // extracts download actions of their controls.
    Q_INVOKABLE void act(const QString& action, const QString& argument = {});

    // The settings window closed: no question, no failed removal; a removal still under way
    // ends unseen.
    void reset();

    std::optional<RemovableModel> askingModel() const { return asking_; }
    ExtractsQueue* extracts() const;
    std::optional<ModelRemovalFailure> removalFailure(const RemovableModel& model) const;

Q_SIGNALS:
    void changed();

private:
    std::optional<ModelRemovalBlock> removalBlock(const RemovableModel& model) const;
    bool onThisComputer(const RemovableModel& model) const;
    bool removable(const RemovableModel& model) const;
    QVariantMap modelRow(const RemovableModel& model) const;
    void downloadedView(QVariantMap& row, const RemovableModel& model, const QString& text) const;
    void addNote(QVariantMap& row, const RemovableModel& model) const;
    QVariantList serverRows() const;
    std::vector<RemovableModel> models() const;
    void remove();
    void answered(const RemovableModel& model, const std::optional<ModelRemovalFailure>& failure);
    void followDownloads();

    AppSettings& settings_;
    QPointer<FinalTranscriptQueue> finals_;
    QPointer<ExtractsQueue> extracts_;
    QPointer<Recorder> recorder_;
    QPointer<SpeakersModel> speakers_;
    files::Trash trash_;
    QMap<QString, ModelRemovalFailure> removalFailed_;
    std::optional<RemovableModel> asking_;
    // Counts the closings: a removal's answer shows only in the pane it was asked in.
    quint64 round_ = 0;
    QStringList downloading_;
};

} // namespace vesmar
