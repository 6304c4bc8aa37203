#include "app/AppServices.h"

#include "app/RecorderModelAdapter.h"
#include "network/QtNetworkTransport.h"
#include "recording/ParakeetLiveTranscriber.h"
#include "engines/ParakeetSpeechEngine.h"
#include "pipewire/CallAudioSource.h"
#include "recorder/RecorderModel.h"
#include "dbus/LogindSleep.h"
#include "corrections/TranscriptCorrections.h"
#include "extracts/ExtractsQueue.h"
#include "extracts/ServerExtractsModel.h"
#include "finalpass/WhisperModels.h"
#include "secrets/KeychainKeyStore.h"
#include "meetings/MeetingLibrary.h"
#include "pipewire/CallApps.h"
#include "pipewire/MicrophoneSource.h"
#include "recorder/RecordingJournal.h"
#include <QFuture>
#include "settings/AppSettings.h"
#include "settings/UserDefaults.h"

#include <QDir>
#include <QTimeZone>

namespace vesmar {

AppServices::AppServices(std::shared_ptr<QSettingsDefaults> defaults)
    : defaults_(std::move(defaults))
{
}

AppServices::~AppServices() = default;

AppSettings& AppServices::settings()
{
    if (!settings_)
        settings_ = std::make_unique<AppSettings>(defaults_, QDir::homePath(), NetworkGate::shared());
    return *settings_;
}

Recorder& AppServices::recorder()
{
    if (!recorder_) {
        AppSettings& settings = this->settings();
        RecorderModel::Services services;
        ParakeetSpeechEngine::Options engine;
        engine.transport = QtNetworkTransport::shared();
        ParakeetLiveTranscriber::Options live;
        live.previewPeriod = 0.5;
        live.chunkSeconds = 2.0;
        live.gate = NetworkGate::shared();
        services.transcriber = std::make_shared<ParakeetLiveTranscriber>(
            std::make_shared<ParakeetSpeechEngine>(std::move(engine)), std::move(live));
        services.listDevices = [] { return AudioInputDevices::all(); };
        services.makeSource = [](const QString& id) { return std::make_shared<MicrophoneSource>(id); };
        services.meetingsFolder = [&settings] { return settings.currentMeetingsFolder(); };
        services.defaults = defaults_;
        services.limits = InputLimits(std::chrono::seconds(3), std::chrono::seconds(5), 10, 40, 60);
        services.journal = RecordingJournal::standard();
        services.makeCallSource = [](const CallScope& scope) { return std::make_shared<CallAudioSource>(scope); };
        services.listCallApps = [] { return CallApps::list(); };
        recorderModel_ = std::make_unique<RecorderModel>(std::move(services));
        recorderModel_->onRecordingStarted = [&settings](TranscriptLanguage language) {
            settings.noteRecentLanguage(language);
        };
        // Set when the importer, the final passes and the notifier exist.
        recorderModel_->onMeetingSaved = [](const SavedMeeting&) {};
        recorder_ = std::make_unique<RecorderModelAdapter>(*recorderModel_);
    }
    return *recorder_;
}

RecorderModel& AppServices::recorderModel()
{
    recorder();
    return *recorderModel_;
}

MeetingLibrary& AppServices::library()
{
    if (!library_) {
        AppSettings& settings = this->settings();
        library_ = std::make_unique<MeetingLibrary>([&settings] { return settings.currentMeetingsFolder(); },
                                                    RecordingJournal::standard(), QTimeZone::systemTimeZone());
    }
    return *library_;
}

SystemSleep& AppServices::systemSleep()
{
    if (!sleep_)
        sleep_ = std::make_unique<LogindSleep>();
    return *sleep_;
}

ExtractsQueue& AppServices::extractsQueue()
{
    if (!extractsQueue_) {
        AppSettings& settings = this->settings();
        RecorderModel& recorder = recorderModel();
        auto chat = std::make_shared<OpenAICompatibleConnection>(NetworkGate::shared(),
                                                                 std::make_shared<KeychainKeyStore>());
        ExtractsQueue::Services services;
        // The built-in model's runner is not part of this build yet: its passes wait for a model.
        services.languageModel = [chat](const ChosenModel& chosen) -> std::shared_ptr<ExtractsLanguageModel> {
            if (const auto* target = std::get_if<ServerTarget>(&chosen.value))
                return std::make_shared<ServerExtractsModel>(*target, chat);
            return nullptr;
        };
        services.modelStore = std::make_shared<BuiltInExtractsModelFiles>(
            BuiltInExtractsModelFiles::standard(WhisperModels::standard().root(), NetworkGate::shared()));
        services.isOffline = [&settings] { return settings.offlineMode(); };
        services.needsWarning = [&settings](const SendRequest& request) {
            return settings.sendWarning(request).has_value();
        };
        services.isRecording = [&recorder] { return recorder.isBusy(); };
        services.savedServer = [&settings](const ServerTarget& target) {
            return settings.modelChoices().serverTarget(target.model.id());
        };
        services.store.corrections = TranscriptCorrections::textReader();
        extractsQueue_ = std::make_unique<ExtractsQueue>(std::move(services));
    }
    return *extractsQueue_;
}

} // namespace vesmar
