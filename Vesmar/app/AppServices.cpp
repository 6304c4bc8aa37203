#include "app/AppServices.h"

#include "app/StubRecorder.h"
#include "dbus/LogindSleep.h"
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
        // The core recorder model takes this place once it exists; until then the page lists
        // the real microphones and call applications and a start says it could not start.
        auto recorder = std::make_unique<StubRecorder>();
        recorder->state.devices = AudioInputDevices::all();
        for (const AudioInputDevice& device : recorder->state.devices)
            if (device.isDefault || !recorder->state.selectedDeviceID)
                recorder->state.selectedDeviceID = device.id;
        recorder->state.callApps = CallApps::list();
        recorder->state.hasLiveTranscript = false;
        StubRecorder* raw = recorder.get();
        recorder->onStart = [raw] {
            raw->state.startFailure = StartFailure{StartFailure::Kind::other, QStringLiteral("no recorder")};
            raw->update();
            return QtFuture::makeReadyFuture();
        };
        recorder_ = std::move(recorder);
    }
    return *recorder_;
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

} // namespace vesmar
