#pragma once

#include <memory>

namespace vesmar {

class AppSettings;
class ExtractsQueue;
class MeetingLibrary;
class QSettingsDefaults;
class Recorder;
class RecorderModel;
class SystemSleep;

// The single instances of the core models and services of a windowed run. Each is made
// on first use, in the order the run first needs them, and lives until the run ends.
class AppServices {
public:
    explicit AppServices(std::shared_ptr<QSettingsDefaults> defaults);
    ~AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    QSettingsDefaults& defaults() { return *defaults_; }
    AppSettings& settings();
    Recorder& recorder();
    RecorderModel& recorderModel();
    MeetingLibrary& library();
    SystemSleep& systemSleep();
    ExtractsQueue& extractsQueue();

private:
    std::shared_ptr<QSettingsDefaults> defaults_;
    std::unique_ptr<AppSettings> settings_;
    std::unique_ptr<RecorderModel> recorderModel_;
    std::unique_ptr<Recorder> recorder_;
    std::unique_ptr<MeetingLibrary> library_;
    std::unique_ptr<SystemSleep> sleep_;
    std::unique_ptr<ExtractsQueue> extractsQueue_;
};

} // namespace vesmar
