#pragma once

#include "audio/AudioPlayback.h"
#include "base/Files.h"
#include "pages/shared/PageEnvironment.h"
#include "base/ErrorLog.h"
#include "extracts/ExtractsStore.h"
#include "recorder/RecorderModel.h"

#include <functional>
#include <memory>
#include <optional>

#include <QString>
#include <QStringList>

#include "network/GatedTransport.h"

namespace vesmar {

class AppSettings;
class ExtractsLanguageModel;
class FinalTranscriber;
class NetworkGate;
class NetworkTransport;
class NotificationCenterClient;
class SpeakerEngine;
class AudioCoding;
class AudioImporter;
class ExtractsQueue;
class ExtractsStore;
class FFmpegAudioCoding;
class FFmpegAudioFileDecoding;
class FinalTranscriptQueue;
class FollowUps;
class KnowledgeBaseConnection;
class KnowledgeBaseRemovals;
class KnowledgeBaseSync;
class MeetingLibrary;
class MeetingNotifier;
class MeetingTitleEditor;
class OllamaService;
class OpenAICompatibleConnection;
class ParakeetSpeechEngine;
class UserDefaults;
class Recorder;
class RecorderModel;
class RecordingsModel;
class RememberedVoices;
class ServerKeyStore;
class SpeakersModel;
class SystemNotificationCenter;
class SystemSleep;
class Transcriber;
class WeSpeakerSpeakerEngine;

// What a run takes from the system and the on-device engines, each replaceable at its
// interface. An empty member is the system's own (the application leaves them all empty).
struct AppPlatform {
    // The gate of every request and the transport under it.
    std::shared_ptr<NetworkGate> gate;
    std::shared_ptr<NetworkTransport> transport;
    // The live speech engine's transcriber for a recording, or with long chunks for an import.
    std::function<std::shared_ptr<Transcriber>(bool wholeFile)> liveTranscriber;
    std::shared_ptr<FinalTranscriber> finalTranscriber;
    std::shared_ptr<ExtractsLanguageModel> builtInExtractsModel;
    std::shared_ptr<SpeakerEngine> speakerEngine;
    std::shared_ptr<ServerKeyStore> keyStore;
    std::shared_ptr<NotificationCenterClient> notificationCenter;
    std::shared_ptr<SystemSleep> sleep;
    std::shared_ptr<OllamaService> ollama;
    // Microphones and call audio.
    RecorderModel::ListDevices listDevices;
    RecorderModel::MakeSource makeSource;
    RecorderModel::MakeCallSource makeCallSource;
    RecorderModel::ListCallApps listCallApps;
    AudioPlaybackOpener playback;
    // The desktop: the file manager, the Trash, the sound settings.
    RevealFiles revealFiles;
    files::Trash trash;
    std::function<bool()> openSoundSettings;
    // The session's end on the system bus and the device graph are watched; tests leave them.
    bool watchesSession = true;
};

// The single instances of the core models and services of a windowed run. Each is made
// on first use, in the order the run first needs them, and lives until the run ends.
class AppServices {
public:
    explicit AppServices(std::shared_ptr<UserDefaults> defaults, AppPlatform platform = {});
    ~AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    UserDefaults& defaults() { return *defaults_; }
    const AppPlatform& platform() const { return platform_; }
    const std::shared_ptr<NetworkGate>& gate() const { return platform_.gate; }
    AppSettings& settings();
    Recorder& recorder();
    RecorderModel& recorderModel();
    MeetingLibrary& library();
    SystemSleep& systemSleep();
    const std::shared_ptr<ServerKeyStore>& keyStore();
    const std::shared_ptr<OpenAICompatibleConnection>& modelServers();
    FinalTranscriptQueue& finalPasses();
    MeetingTitleEditor& titleEditor();
    NotificationCenterClient& notificationCenter();
    // The system's notification centre; none when a replacement stands in for it.
    SystemNotificationCenter* systemNotificationCenter();
    MeetingNotifier& notifier();
    OllamaService& ollama();
    // What follows a saved recording, a final pass, a rename or a deletion.
    FollowUps& followUps();
    ExtractsQueue& extractsQueue();
    // The extracts store as the queue, the follow-ups and the views read it: with the
    // user's corrections, so a stored version's transcript hash matches what they read.
    // ownName gives the user's own name ("This is me") as each document is read.
    static ExtractsStore extractsStore(std::function<std::optional<QString>()> ownName);
    // The state files the run writes in the application-support folder: its journals and lists.
    static QStringList stateFiles();
    // The store of this run, with its This-is-me name.
    ExtractsStore extractsStore();
    RememberedVoices& rememberedVoices();
    SpeakersModel& speakers();
    KnowledgeBaseSync& knowledgeBase();
    // The vector-store server of the knowledge base, shared by the sync and the settings.
    const std::shared_ptr<const KnowledgeBaseConnection>& knowledgeBaseConnection();
    AudioImporter& importer();
    // Recordings space, compression and deletion of meetings.
    RecordingsModel& recordings();

private:
    const std::shared_ptr<FFmpegAudioFileDecoding>& audioDecoder();
    const AudioCoding& audioCoding();
    // A live transcriber over the one speech engine of the run.
    // The recorder's live transcriber, or with long chunks for an import's pass.
    std::shared_ptr<Transcriber> makeLiveTranscriber(bool wholeFile = false);

    GatedTransport gated(NetworkPurpose purpose) const;

    std::shared_ptr<UserDefaults> defaults_;
    AppPlatform platform_;
    std::shared_ptr<FFmpegAudioFileDecoding> audioDecoder_;
    std::unique_ptr<FFmpegAudioCoding> audioCoding_;
    std::shared_ptr<ParakeetSpeechEngine> speechEngine_;
    std::unique_ptr<AppSettings> settings_;
    std::unique_ptr<RecorderModel> recorderModel_;
    std::unique_ptr<Recorder> recorder_;
    std::unique_ptr<MeetingLibrary> library_;

    std::shared_ptr<ServerKeyStore> keyStore_;
    std::shared_ptr<OpenAICompatibleConnection> modelServers_;
    std::unique_ptr<FinalTranscriptQueue> finalPasses_;
    std::unique_ptr<ExtractsQueue> extractsQueue_;
    std::unique_ptr<MeetingTitleEditor> titleEditor_;
    std::shared_ptr<NotificationCenterClient> notificationCenter_;
    SystemNotificationCenter* systemNotificationCenter_ = nullptr;
    std::unique_ptr<MeetingNotifier> notifier_;
    std::shared_ptr<OllamaService> ollama_;
    std::unique_ptr<FollowUps> followUps_;
    std::unique_ptr<RememberedVoices> voices_;
    std::shared_ptr<SpeakerEngine> speakerEngine_;
    std::unique_ptr<SpeakersModel> speakers_;
    std::unique_ptr<KnowledgeBaseRemovals> knowledgeBaseRemovals_;
    std::unique_ptr<KnowledgeBaseSync> knowledgeBase_;
    std::shared_ptr<const KnowledgeBaseConnection> knowledgeBaseConnection_;
    std::unique_ptr<AudioImporter> importer_;
    std::unique_ptr<RecordingsModel> recordings_;
};

} // namespace vesmar
