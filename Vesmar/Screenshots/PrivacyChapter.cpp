/*
 * Builds the steps about what may leave this computer: offline mode, the warnings before sending,
 * the mark on a meeting made elsewhere, the live model's download, and the panes and sheets for
 * model servers. Each action changes the shared stage, mostly its settings or the state a sheet
 * starts at, and many also check that the settings answer as the picture claims. A failed check is
 * returned as the step's error. The steps lean on each other, since offline mode, the silenced
 * warnings, the saved servers and the language of their labels carry over from one to the next, so
 * their order matters.
 */
#include "Screenshots/PrivacyChapter.h"

#include "Screenshots/DemoMeetings.h"
#include "Screenshots/DemoServers.h"
#include "Screenshots/ScreenshotStage.h"

#include "meetings/MeetingLibrary.h"
#include "recorder/RecorderModel.h"
#include "settings/AppSettings.h"
#include "settings/ServerKeyStore.h"
#include "texts/ModelMessages.h"

#include <QCoreApplication>
#include <QJsonObject>

#include <algorithm>

namespace vesmar::Screenshots {
namespace {

// The office model's request for the extract, or for the recording without one.
std::expected<SendRequest, ScreenshotFailure> officeRequest(const QString& extract = {})
{
    const auto model = officeModel();
    if (!model)
        return std::unexpected(model.error());
    // An empty extract, the default, asks for the recording itself; a title such as "Decyzje" asks
    // for that extract's text.
    return demoSendRequest(*model, extract);
}

// Takes no extract, so the request is for the recording. The label is the place's name in the
// language of the picture.
std::expected<SendRequest, ScreenshotFailure> cloudRecording(const QString& label)
{
    const auto model = cloudModel(label);
    if (!model)
        return std::unexpected(model.error());
    return demoSendRequest(*model);
}

// Shared end of the four warning steps. A request that could not be built is passed on as the
// step's failure, and the stage keeps the request it had.
StepResult showWarning(Stage& s, const std::expected<SendRequest, ScreenshotFailure>& request)
{
    if (!request)
        return std::unexpected(request.error());
    s.sendRequest = *request;
    return {};
}

MainTask<StepResult> privacyOffline(Stage& s)
{
    // Nothing in this chapter has touched the setting yet, so this checks the default itself. It
    // has to come before privacyOnline, which turns offline mode off.
    if (!s.settings->offlineMode())
        co_return unexpected(QStringLiteral("offline mode is not on by default"));
    co_return StepResult{};
}

MainTask<StepResult> warningServer(Stage& s)
{
    co_return showWarning(s, officeRequest(QStringLiteral("Decyzje")));
}

// The extract's title is part of the request, so the English picture needs a request of its own
// rather than the Polish one shown again.
MainTask<StepResult> warningServerEnglish(Stage& s)
{
    co_return showWarning(s, officeRequest(QStringLiteral("Decisions")));
}

MainTask<StepResult> warningCloudRecording(Stage& s)
{
    co_return showWarning(s, cloudRecording(QStringLiteral("chmura dostawcy")));
}

MainTask<StepResult> warningCloudRecordingEnglish(Stage& s)
{
    co_return showWarning(s, cloudRecording(QStringLiteral("provider’s cloud")));
}

// Silencing one model's warning for a transcript leaves its warning for the recording and
// every other model's warning in place.
MainTask<StepResult> privacyOnline(Stage& s)
{
    AppSettings& settings = *s.settings;
    settings.setOfflineMode(false);
    const auto text = officeRequest(QStringLiteral("Decyzje"));
    if (!text)
        co_return std::unexpected(text.error());
    // The warning must be there before it is silenced; without this check the one after
    // silenceWarning would also pass if no warning had ever been due.
    if (!settings.sendWarning(*text))
        co_return unexpected(QStringLiteral("the server's warning is silenced"));
    settings.silenceWarning(*text);
    if (settings.sendWarning(*text))
        co_return unexpected(QStringLiteral("the server's warning still shows"));
    // Same model, but the recording instead of a text: this tells a silence tied to the kind of
    // content from one that covers the whole model.
    const auto recording = officeRequest();
    if (!recording)
        co_return std::unexpected(recording.error());
    if (!settings.sendWarning(*recording))
        co_return unexpected(QStringLiteral("sending the recording is silenced too"));
    // A different model and place, to show that the silence does not spread beyond the office
    // server.
    const auto cloud = cloudRecording(QStringLiteral("chmura dostawcy"));
    if (!cloud)
        co_return std::unexpected(cloud.error());
    if (!settings.sendWarning(*cloud))
        co_return unexpected(QStringLiteral("the cloud's warning is silenced too"));
    co_return StepResult{};
}

// One stem for the edit, the check and the sidebar selection, so the meeting that is marked is
// also the one shown.
const QString kMarkedStem = QStringLiteral("2026-12-04_1002");

// Marks the meeting's transcript (the final one, else the live one) as made on the office
// server, or takes the mark off again.
StepResult markMadeOffComputer(Stage& s, bool on)
{
    return editMeetingJSON(listed(s, kMarkedStem), [on](QJsonObject& json) {
        // Only a "final" that is an object counts. With "final" absent or null the mark goes on
        // "live" instead.
        const QString key = json.value(QStringLiteral("final")).isObject() ? QStringLiteral("final") : QStringLiteral("live");
        QJsonObject transcript = json.value(key).toObject();
        QJsonObject model = transcript.value(QStringLiteral("model")).toObject();
        if (on) {
            model[QStringLiteral("place")] = QStringLiteral("server");
            model[QStringLiteral("address")] = officeServerAddress().toString();
        } else {
            // Takes away just the two entries that the mark added; whatever else the model's
            // object holds stays.
            model.remove(QStringLiteral("place"));
            model.remove(QStringLiteral("address"));
        }
        // QJsonObject hands out copies, so the changed model must be written back into the
        // transcript and the transcript into the meeting. Without both lines the edit would be
        // lost.
        transcript[QStringLiteral("model")] = model;
        json[key] = transcript;
    });
}

MainTask<StepResult> listMadeOffComputer(Stage& s)
{
    if (StepResult marked = markMadeOffComputer(s, true); !marked)
        co_return marked;
    // The mark was written to the meeting's file, and the list is read from the library, so the
    // reload has to finish before the check below can see it.
    co_await finished(s.library->reload(), qApp);
    const QList<MeetingSummary> meetings = s.library->meetings();
    if (!std::any_of(meetings.begin(), meetings.end(),
                     [](const MeetingSummary& m) { return m.files.stem() == kMarkedStem && m.madeOffMac; }))
        co_return unexpected(QStringLiteral("the meeting is not marked"));
    co_return StepResult{};
}

// Selects the marked meeting in the sidebar. Both language steps pass through here, so the two
// pictures show the same meeting.
Step onMarkedMeeting(Step step)
{
    step.selection = SidebarItem{SidebarItem::Kind::meeting, kMarkedStem};
    return step;
}

MainTask<StepResult> liveModelNotDownloaded(Stage& s)
{
    // Undoes what the steps before it left: the mark on the meeting, the silenced warning and the
    // offline mode turned off. modelsFirstStart later fails unless offline mode is on again.
    if (StepResult unmarked = markMadeOffComputer(s, false); !unmarked)
        co_return unmarked;
    AppSettings& settings = *s.settings;
    for (const SilencedModel& silenced : settings.silencedModels())
        settings.unsilenceWarnings(silenced.silenceKey());
    settings.setOfflineMode(true);
    s.transcriber->missing.set(true);
    // Has to follow the line that makes the model missing, because this call is what makes the
    // recorder look at the model and settle on notDownloaded.
    s.model->prepareSpeechModel();
    if (s.model->modelState() != ModelState::notDownloaded())
        co_return unexpected(QStringLiteral("the model does not wait for a download"));
    co_return StepResult{};
}

// The download reports 0.4 and then holds; later chapters find it there.
MainTask<StepResult> liveModelDownloading(Stage& s)
{
    s.transcriber->downloading.setState({0, 0});
    s.model->downloadSpeechModel(false);
    // The state must equal downloading(0.4), so a download that has merely begun, or shows another
    // share, keeps the wait going.
    co_return co_await s.waitUntil(QStringLiteral("the download progress"),
                                   [&s] { return s.model->modelState() == ModelState::downloading(0.4); });
}

MainTask<StepResult> modelsFirstStart(Stage& s)
{
    // Compared with a default-constructed ModelChoices: one saved server or default is enough to
    // fail. The step must therefore run before modelsOffline saves the demo servers.
    if (s.settings->modelChoices() != ModelChoices{})
        co_return unexpected(QStringLiteral("the first start has saved models"));
    if (!s.settings->offlineMode())
        co_return unexpected(QStringLiteral("offline mode is off"));
    co_return StepResult{};
}

MainTask<StepResult> modelsOffline(Stage& s)
{
    if (auto saved = saveDemoServers(*s.settings, *s.serverKeys); !saved)
        co_return saved;
    // With servers saved but offline mode still on, the choice for Polish must name no server,
    // which here means that the model runs on this computer.
    if (s.settings->finalChoice(TranscriptLanguage::pl).server)
        co_return unexpected(QStringLiteral("offline mode chose a model off this Mac"));
    co_return StepResult{};
}

// Needed for "177b" because the server check steps before it end with the English labels.
MainTask<StepResult> placesPolish(Stage& s)
{
    namePlacesPolish(*s.settings);
    co_return StepResult{};
}

MainTask<StepResult> placesEnglish(Stage& s)
{
    namePlacesEnglish(*s.settings);
    co_return StepResult{};
}

// Polish goes to the office server; English stays on this computer.
MainTask<StepResult> modelsOnline(Stage& s)
{
    AppSettings& settings = *s.settings;
    // The step before this one named the places in English, so the Polish picture has to name them
    // again.
    namePlacesPolish(settings);
    settings.setOfflineMode(false);
    // The ID joins the saved server's ID and the model's name there: "office", then
    // "whisper-large-v3". Only Polish gets it, and the check on English below depends on that.
    settings.setLanguageModel(ModelRole::final, TranscriptLanguage::pl, QStringLiteral("office/whisper-large-v3"));
    settings.setDefaultModel(ModelRole::extracts, QStringLiteral("office/gpt-oss:120b"));
    // The same question as in modelsOffline with the opposite answer: offline mode is now off and
    // a model is chosen, so a server is expected.
    if (!settings.finalChoice(TranscriptLanguage::pl).server)
        co_return unexpected(QStringLiteral("the language's model is not chosen"));
    if (settings.finalChoice(TranscriptLanguage::en).server)
        co_return unexpected(QStringLiteral("English left this Mac"));
    co_return StepResult{};
}

MainTask<StepResult> serverChecks(Stage& s)
{
    namePlacesPolish(*s.settings);
    s.serverChecks = demoServerChecks();
    co_return StepResult{};
}

MainTask<StepResult> serverChecksEnglish(Stage& s)
{
    namePlacesEnglish(*s.settings);
    s.serverChecks = demoServerChecks();
    co_return StepResult{};
}

// Runs after the English picture, so that the models pane no longer gets the demo checks from the
// stage.
MainTask<StepResult> clearServerChecks(Stage& s)
{
    s.serverChecks.reset();
    co_return StepResult{};
}

MainTask<StepResult> addServerListed(Stage& s)
{
    s.addServer = demoServerModels(QStringLiteral("serwer w laboratorium"));
    co_return StepResult{};
}

MainTask<StepResult> addServerListedEnglish(Stage& s)
{
    s.addServer = demoServerModels(QStringLiteral("lab server"));
    co_return StepResult{};
}

MainTask<StepResult> addServerLongList(Stage& s)
{
    AddServerState state = demoServerModels(QStringLiteral("serwer w laboratorium"));
    // Only the listing is replaced; the address and the label stay those of the short list.
    state.listing = FoundModel::ofNewServer(longModelList());
    s.addServer = state;
    co_return StepResult{};
}

// A gate that lets a request leave in offline mode is the failure it exists to prevent.
StepResult refusedOffline(Stage& s, const QString& label)
{
    const auto checked = checkOfflineGate();
    if (checked)
        return unexpected(QStringLiteral("the offline gate let a request through"));
    // The sheet shows the text of the gate's own error, not a sentence made up for the picture, so
    // the picture follows any change in the gate's refusal.
    s.addServer = AddServerState{labServerAddress().toString(), label, OffMacPlace::ownServer, QString(),
                                 ServerListingSheet::Failed{serverFailureText(checked.error())}};
    return {};
}

MainTask<StepResult> addServerOffline(Stage& s)
{
    co_return refusedOffline(s, QStringLiteral("serwer w laboratorium"));
}

MainTask<StepResult> addServerOfflineEnglish(Stage& s)
{
    co_return refusedOffline(s, QStringLiteral("lab server"));
}

MainTask<StepResult> languageModels(Stage& s)
{
    namePlacesPolish(*s.settings);
    // The role tells the sheet whose languages to list. The English step after it only renames the
    // places and relies on this value still being set.
    s.languageRole = ModelRole::final;
    co_return StepResult{};
}

} // namespace

std::vector<Step> privacyChapter()
{
    using W = Window;
    // The steps run in the order listed, not in that of their numbers: "500" and "501" stand
    // before "176" because they show the servers saved at "172" with the choices made at "174".
    return {
        step(QStringLiteral("150-settings-privacy"), W::privacySettings, &privacyOffline),
        step(QStringLiteral("151-settings-privacy-en"), W::privacySettings),
        step(QStringLiteral("152-send-warning-server"), W::sendWarning, &warningServer),
        step(QStringLiteral("153-send-warning-server-en"), W::sendWarning, &warningServerEnglish),
        step(QStringLiteral("154-send-warning-cloud-recording"), W::sendWarning, &warningCloudRecording),
        step(QStringLiteral("155-send-warning-cloud-recording-en"), W::sendWarning, &warningCloudRecordingEnglish),
        step(QStringLiteral("156-settings-privacy-offline-off"), W::privacySettings, &privacyOnline),
        step(QStringLiteral("157-settings-privacy-offline-off-en"), W::privacySettings),
        onMarkedMeeting(step(QStringLiteral("158-list-made-off-mac"), W::main, &listMadeOffComputer)),
        onMarkedMeeting(step(QStringLiteral("159-list-made-off-mac-en"), W::main)),
        step(QStringLiteral("160-live-model-not-downloaded"), W::main, &liveModelNotDownloaded),
        step(QStringLiteral("161-live-model-not-downloaded-en"), W::main),
        step(QStringLiteral("162-live-model-downloading"), W::main, &liveModelDownloading),
        step(QStringLiteral("163-live-model-downloading-en"), W::main),
        step(QStringLiteral("170-settings-models-first-start"), W::modelsSettings, &modelsFirstStart),
        step(QStringLiteral("171-settings-models-first-start-en"), W::modelsSettings),
        step(QStringLiteral("172-settings-models-offline"), W::modelsSettings, &modelsOffline),
        step(QStringLiteral("173-settings-models-offline-en"), W::modelsSettings, &placesEnglish),
        step(QStringLiteral("174-settings-models-online"), W::modelsSettings, &modelsOnline),
        step(QStringLiteral("175-settings-models-online-en"), W::modelsSettings, &placesEnglish),
        step(QStringLiteral("500-settings-models-server-check"), W::modelsSettings, &serverChecks),
        withAfter(step(QStringLiteral("501-settings-models-server-check-en"), W::modelsSettings, &serverChecksEnglish),
                  &clearServerChecks),
        step(QStringLiteral("176-add-server-listed"), W::addServer, &addServerListed),
        step(QStringLiteral("177-add-server-listed-en"), W::addServer, &addServerListedEnglish),
        step(QStringLiteral("177a-add-server-long-list"), W::addServer, &addServerLongList),
        step(QStringLiteral("177b-server-models"), W::serverModels, &placesPolish),
        step(QStringLiteral("177c-server-models-en"), W::serverModels, &placesEnglish),
        step(QStringLiteral("178-add-server-offline"), W::addServer, &addServerOffline),
        step(QStringLiteral("179-add-server-offline-en"), W::addServer, &addServerOfflineEnglish),
        step(QStringLiteral("180-language-models"), W::languageModels, &languageModels),
        step(QStringLiteral("181-language-models-en"), W::languageModels, &placesEnglish),
    };
}

} // namespace vesmar::Screenshots
