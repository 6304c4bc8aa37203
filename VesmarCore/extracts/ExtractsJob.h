#pragma once

#include "extracts/ExtractRecords.h"
#include "meetings/MeetingFiles.h"
#include "meetings/TranscriptTypes.h"
#include "network/OffMacModel.h"
#include "settings/ModelServer.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vesmar {

// One request to prepare a meeting's extracts with one model.
class ExtractsJob {
public:
    // The goal is trimmed; a blank one becomes none.
    ExtractsJob(MeetingFiles files, TranscriptLanguage language, const std::optional<QString>& goal,
                QList<ExtractDefinition> definitions, ChosenModel model, double duration,
                QStringList skippedTemplates = {});

    const MeetingFiles& files() const { return files_; }
    TranscriptLanguage language() const { return language_; }
    const std::optional<QString>& goal() const { return goal_; }
    const QList<ExtractDefinition>& definitions() const { return definitions_; }
    const ChosenModel& model() const { return model_; }
    double duration() const { return duration_; } // seconds
    const QStringList& skippedTemplates() const { return skippedTemplates_; }

    // The path of the meeting's JSON file as given (not standardised).
    QString id() const { return files_.json(); }
    bool isBuiltIn() const { return std::holds_alternative<BuiltInModel>(model_.value); }
    const ServerTarget* server() const { return std::get_if<ServerTarget>(&model_.value); }
    // The built-in model, or a server on this machine (no user, no password, a local host).
    bool runsOnThisMac() const;
    // What sending the transcript would need: none for the built-in model, a server on this
    // machine, or a duration that is negative or not finite.
    std::optional<SendRequest> sendRequest(const SendRequest::Payload& payload) const;
    // The request the queue asks about: the transcript, no extract named.
    std::optional<SendRequest> sendRequest() const { return sendRequest(SendRequest::TranscriptText{}); }

    ExtractsJob withFiles(MeetingFiles files) const;
    ExtractsJob withModel(ChosenModel model) const;

    friend bool operator==(const ExtractsJob&, const ExtractsJob&) = default;

private:
    MeetingFiles files_;
    TranscriptLanguage language_;
    std::optional<QString> goal_;
    QList<ExtractDefinition> definitions_;
    ChosenModel model_;
    double duration_ = 0;
    QStringList skippedTemplates_;
};

} // namespace vesmar
