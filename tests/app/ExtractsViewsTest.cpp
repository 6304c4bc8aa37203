#include "ExtractsFixture.h"

#include "base/Files.h"
#include "extracts/ExtractsQueue.h"
#include "extracts/ScriptedModel.h"
#include "finalpass/FinalTranscript.h"
#include "finalpass/FinalTranscriptQueue.h"
#include "meetings/MeetingTestFiles.h"
#include "pages/shared/ExtractsModelNotice.h"
#include "pages/shared/FinalPassNotice.h"
#include "pages/meeting/extracts/ExtractsModelOptions.h"
#include "pages/meeting/extracts/ExtractsPanel.h"
#include "pages/meeting/extracts/ExtractsPreview.h"
#include "pages/shared/SettingsPaneSelection.h"
#include "texts/Texts.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vesmar {
namespace {

// The model menu of a pass notice, which stands in the notice's row of buttons.
QVariantMap modelMenuOf(const QVariant& notice)
{
    for (const QVariant& item : notice.toMap()["items"].toList())
        for (const QVariant& button : item.toMap()["buttons"].toList())
            if (button.toMap()["kind"] == "menu")
                return button.toMap();
    return {};
}

using namespace test;
using State = ExtractsPassState;

ServerTarget offMacTarget()
{
    ServerTarget target;
    target.server = server(QStringLiteral("s1"), QStringLiteral("https://text.example.com"), OffMacPlace::cloud,
                           QStringLiteral("Cloud"));
    target.model = *ServerModel::make(QStringLiteral("s1"), QStringLiteral("big"), ModelKind::language);
    return target;
}

TEST(ExtractsModelOptions, TheBuiltInModelThenSavedLanguageModelsInSavedOrder)
{
    struct Case {
        const char* name;
        bool offline;
        QStringList ids;
        QList<bool> offMac;
        QList<bool> unavailable;
    };
    const Case cases[] = {
        {"online", false, {"builtin:extracts-default", "local/llama", "cloud/big"}, {false, false, true},
         {false, false, false}},
        {"offline", true, {"builtin:extracts-default", "local/llama", "cloud/big"}, {false, false, true},
         {false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PresenterServices s;
        ModelChoices choices;
        choices.addServer(server("local", "http://127.0.0.1:11434", OffMacPlace::ownServer, "Here"),
                          {*ServerModel::make("local", "llama", ModelKind::language),
                           *ServerModel::make("local", "whisper", ModelKind::speech)});
        choices.addServer(server("cloud", "https://text.example.com", OffMacPlace::cloud, "Cloud"),
                          {*ServerModel::make("cloud", "big", ModelKind::language)});
        // A model whose server is gone is not offered.
        choices.models.append(*ServerModel::make("gone", "lost", ModelKind::language));
        s.settings.setModelChoices(choices);
        s.settings.setOfflineMode(c.offline);
        const QList<ExtractsModelOption> options = ExtractsModelOption::options(s.settings);
        QStringList ids;
        QList<bool> offMac, unavailable;
        for (const ExtractsModelOption& option : options) {
            ids.append(option.id());
            offMac.append(option.offMac);
            unavailable.append(option.unavailable);
        }
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(offMac, c.offMac);
        EXPECT_EQ(unavailable, c.unavailable);
        EXPECT_EQ(options[0].name, QStringLiteral("models.extractsDefault"));
        EXPECT_EQ(options[1].name, QStringLiteral("llama \u00B7 Here"));
        EXPECT_EQ(options[0].placeText(), QStringLiteral("models.place.thisMac"));
        EXPECT_EQ(options[2].placeText(),
                  c.offline ? QStringLiteral("models.unavailableOffline") : QStringLiteral("models.place.cloud"));
    }
}

TEST(ExtractsModelOptions, ModelsOfOneNameOnServersOfOneLabelAreNamedApart)
{
    PresenterServices s;
    ModelChoices choices;
    const auto add = [&](const char* id, const char* address, const char* label) {
        choices.addServer(server(id, address, OffMacPlace::ownServer, label), {*ServerModel::make(id, "small", ModelKind::language)});
    };
    add("a", "http://127.0.0.1:18480", "127.0.0.1");
    add("b", "http://127.0.0.1:18480/v1/", "127.0.0.1");
    add("c", "http://127.0.0.1:18481", "Other");
    s.settings.setModelChoices(choices);
    QStringList names;
    for (const ExtractsModelOption& option : ExtractsModelOption::options(s.settings))
        names.append(option.name);
    EXPECT_EQ(names, (QStringList{"models.extractsDefault", "small \u00B7 127.0.0.1 \u00B7 http://127.0.0.1:18480",
                                  "small \u00B7 127.0.0.1 \u00B7 http://127.0.0.1:18480/v1/", "small \u00B7 Other"}));
}

TEST(ExtractsModelOptions, EachPlaceOffersTheSameModelsOfflineModeDisablesOnesOffThisComputer)
{
    Extracts e;
    e.holding = true;
    ModelChoices choices;
    choices.addServer(server("local", "http://127.0.0.1:11434", OffMacPlace::ownServer, "Here"),
                      {*ServerModel::make("local", "llama", ModelKind::language)});
    const ServerTarget cloud = offMacTarget();
    choices.addServer(cloud.server, {cloud.model});
    e.services.settings.setModelChoices(choices);
    e.services.settings.setOfflineMode(true);
    const MeetingSummary meeting = e.meeting("m");
    auto panel = e.panel(meeting);

    const auto enabled = [](const QVariantList& entries) {
        QList<bool> flags;
        for (const QVariant& entry : entries)
            flags.append(entry.toMap()["enabled"].toBool());
        return flags;
    };
    // Regenerate menu: every model, the one off this computer disabled with the offline text.
    const QVariantList regenerate = panel->regenerateEntries();
    EXPECT_EQ(enabled(regenerate), (QList<bool>{true, true, false}));
    EXPECT_EQ(regenerate[1].toMap()["place"], QStringLiteral("models.place.thisMac"));
    EXPECT_EQ(regenerate[2].toMap()["place"], QStringLiteral("models.unavailableOffline"));
    panel->regenerate(cloud.model.id()); // disabled: nothing is queued
    EXPECT_FALSE(e.queue->pass(meeting.files));

    // Sheet picker: the same list, the unavailable entry named as such.
    NewExtractSheet& sheet = *panel->sheet();
    sheet.reset();
    EXPECT_EQ(enabled(sheet.modelEntries()), (QList<bool>{true, true, false}));
    EXPECT_EQ(sheet.modelEntries()[2].toMap()["text"], QStringLiteral("models.unavailableOfflineChoice"));
    sheet.setName(QStringLiteral("Risks"));
    sheet.setInstruction(QStringLiteral("List them"));
    sheet.setModel(cloud.model.id());
    EXPECT_FALSE(sheet.canPrepare());

    // Pass notice: the job's own model left out, the others as the list has them.
    ASSERT_TRUE(e.queue->enqueue(e.job(meeting.files, ChosenModel{choices.serverTarget("local/llama").value()})));
    e.queue->setState(meeting.files.json(), State::needsModel());
    const QVariantList menu = modelMenuOf(panel->passNotice()->notices()[0]).value("entries").toList();
    EXPECT_EQ(enabled(menu), (QList<bool>{true, false}));
}

TEST(ExtractsPassNotice, EveryStateShowsItsNoticeAndActions)
{
    using FK = ExtractsFailure::Kind;
    struct Case {
        const char* name;
        State state;
        QString symbol;
        QStringList texts;
        QStringList actions;
    };
    ExtractsProgress progress{ExtractDefinition::decisions(), 2, 3, ExtractWriter::Step{ExtractWriter::Step::Part{3, 4}}};
    const Case cases[] = {
        {"running", State::running(progress), "text.append", {}, {"extractsCancel"}},
        {"waiting", State::waiting(), "clock", {"extracts.passTitle", "extracts.waiting"}, {"extractsCancel"}},
        {"waits for recording", State::waitsForRecording(), "record.circle",
         {"extracts.passTitle", "extracts.waitRecording"}, {"extractsCancel"}},
        {"needs its model", State::needsModel(), "cpu", {"extracts.passTitle", "extracts.needsModel"},
         {"extractsOpenModels", "extractsCancel"}},
        {"needs consent", State::needsConsent(), "exclamationmark.shield",
         {"extracts.passTitle", "extracts.needConsent"}, {"extractsReviewSend", "extractsCancel"}},
        {"failed", State::failed(FK::emptyReply), "exclamationmark.triangle",
         {"extracts.passTitle", "extracts.failed.empty"}, {"extractsRetry"}},
        {"cancelled", State::cancelled(), "stop.circle", {"extracts.passTitle", "extracts.cancelled"},
         {"extractsRetry"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Extracts e;
        e.holding = true;
        const MeetingFiles files = e.meeting("m").files;
        ASSERT_TRUE(e.queue->enqueue(e.job(files)));
        e.queue->setState(files.json(), c.state);
        ExtractsPassNotice notice(*e.queue, e.services.settings, {}, {});
        notice.show(files);
        ASSERT_EQ(notice.notices().size(), 1);
        EXPECT_EQ(notice.notices()[0].toMap().value("symbol"), c.symbol);
        if (!c.texts.isEmpty()) {
            EXPECT_EQ(noticeTexts(notice.notices()[0]), c.texts);
        }
        EXPECT_EQ(noticeActions(notice.notices()[0]), c.actions);
    }
}

// The model menu is drawn in the row of buttons: first where a model is missing, last after
// a failure; never on a line of its own.
TEST(ExtractsPassNotice, TheModelMenuStandsInTheRowOfButtons)
{
    using FK = ExtractsFailure::Kind;
    const std::pair<State, QStringList> cases[] = {
        {State::needsModel(), {"menu", "extractsOpenModels", "extractsCancel"}},
        {State::failed(FK::emptyReply), {"extractsRetry", "menu"}},
    };
    for (const auto& [state, row] : cases) {
        Extracts e;
        e.holding = true;
        const MeetingFiles files = e.meeting("m").files;
        ASSERT_TRUE(e.queue->enqueue(e.job(files)));
        e.queue->setState(files.json(), state);
        ExtractsPassNotice notice(*e.queue, e.services.settings, {}, {});
        notice.show(files);
        ASSERT_EQ(notice.notices().size(), 1);
        QStringList kinds, rows;
        for (const QVariant& item : notice.notices()[0].toMap()["items"].toList()) {
            kinds.append(item.toMap()["kind"].toString());
            for (const QVariant& button : item.toMap()["buttons"].toList())
                rows.append(button.toMap()["kind"] == "menu" ? QStringLiteral("menu")
                                                             : button.toMap()["action"].toString());
        }
        EXPECT_FALSE(kinds.contains("menu")) << kinds.join(", ").toStdString();
        EXPECT_EQ(kinds.count("buttons"), 1);
        EXPECT_EQ(rows, row);
        EXPECT_EQ(modelMenuOf(notice.notices()[0]).value("title"), QStringLiteral("extracts.useModel"));
    }
}

TEST(ExtractsPassNotice, ProgressSkippedTemplatesAndWhatWasNotWritten)
{
    Extracts e;
    e.holding = true;
    const MeetingFiles files = e.meeting("m").files;
    const ExtractsJob job(files, TranscriptLanguage::en, std::nullopt, ExtractDefinition::builtIn(),
                          {BuiltInModel::extractsDefault}, 60, {QStringLiteral("template:gone")});
    ASSERT_TRUE(e.queue->enqueue(job));
    ExtractsPassNotice notice(*e.queue, e.services.settings, {}, {});
    notice.show(files);

    // Extract 2 of 3 in part 3 of 4: 1.45 of 3.
    e.queue->setState(files.json(), State::running({ExtractDefinition::decisions(), 2, 3,
                                                     ExtractWriter::Step{ExtractWriter::Step::Part{3, 4}}}));
    ASSERT_EQ(notice.notices().size(), 2);
    EXPECT_DOUBLE_EQ(notice.notices()[0].toMap()["items"].toList()[1].toMap()["value"].toDouble(), 1.45 / 3);
    EXPECT_EQ(noticeTexts(notice.notices()[1]), QStringList{"extracts.templatesSkipped"});
    e.queue->setState(files.json(), State::running({ExtractDefinition::tasks(), 3, 3,
                                                     ExtractWriter::Step{ExtractWriter::Step::Combining{}}}));
    EXPECT_DOUBLE_EQ(notice.notices()[0].toMap()["items"].toList()[1].toMap()["value"].toDouble(), 2.9 / 3);

    // Done with nothing else to say: only the skipped templates.
    e.queue->setState(files.json(), State::done());
    EXPECT_EQ(symbols(notice.notices()), QStringList{"info.circle"});

    const ExtractNotWritten entry{*ExtractDefinition::custom(QStringLiteral("100% sure"), QStringLiteral("x")),
                                  ExtractsFailure(ExtractsFailure::Kind::changedOutside)};
    EXPECT_EQ(noticeTexts(ExtractsNotices::notWrittenNotice(entry)), QStringList{"extracts.notWritten"});
    EXPECT_EQ(ExtractsNotices::notWrittenNotice(entry)["symbol"], QStringLiteral("exclamationmark.triangle"));
}

TEST(ExtractsPassNotice, ConsentModelsPaneAndAnotherModel)
{
    Extracts e;
    e.holding = true;
    const MeetingFiles files = e.meeting("m").files;
    ModelChoices choices;
    const ServerTarget cloud = offMacTarget();
    choices.addServer(cloud.server, {cloud.model});
    e.services.settings.setModelChoices(choices);
    e.services.settings.setOfflineMode(false);
    ASSERT_TRUE(e.queue->enqueue(e.job(files, ChosenModel{cloud})));
    e.queue->setState(files.json(), State::needsConsent());

    SettingsPaneSelection pane;
    int opened = 0;
    PageEnvironment environment;
    environment.settingsPane = &pane;
    environment.openSettings = [&] { ++opened; };
    QStringList problems;
    ExtractsPassNotice notice(*e.queue, e.services.settings, environment,
                              [&](const QString& text) { problems.append(text); });
    notice.show(files);

    // Review and send: the warning names the extracts; a cancel leaves the pass waiting.
    notice.act(QStringLiteral("extractsReviewSend"), files.json());
    ASSERT_TRUE(notice.sendWarning()->showing());
    notice.sendWarning()->cancel();
    EXPECT_TRUE(e.queue->pass(files)->state.is<State::NeedsConsent>());
    notice.act(QStringLiteral("extractsReviewSend"), files.json());
    notice.sendWarning()->setDontAskAgain(true);
    notice.sendWarning()->send();
    EXPECT_FALSE(e.queue->pass(files)->state.is<State::NeedsConsent>());
    EXPECT_EQ(e.services.settings.silencedModels().size(), 1u);

    // A send the pass no longer waits for: a problem, nothing silenced.
    e.queue->setState(files.json(), State::needsConsent());
    notice.act(QStringLiteral("extractsReviewSend"), files.json());
    e.queue->setState(files.json(), State::needsConsent()); // still waiting: the sheet stays
    ASSERT_TRUE(notice.sendWarning()->showing());
    e.queue->cancel(files.json());
    EXPECT_FALSE(notice.sendWarning()->showing());

    // Needs a model: the menu leaves out the job's own model, the pane is selected once.
    e.queue->setState(files.json(), State::needsModel());
    QStringList entries;
    for (const QVariant& entry : modelMenuOf(notice.notices()[0]).value("entries").toList())
        entries.append(entry.toMap()["argument"].toString());
    EXPECT_EQ(entries, QStringList{"builtin:extracts-default"});
    notice.act(QStringLiteral("extractsOpenModels"));
    EXPECT_EQ(pane.selected(), SettingsPaneSelection::Pane::models);
    EXPECT_EQ(opened, 1);

    notice.act(QStringLiteral("extractsUseModel"), QStringLiteral("builtin:extracts-default"));
    EXPECT_EQ(e.queue->pass(files)->job.model(), ChosenModel{BuiltInModel::extractsDefault});
    EXPECT_TRUE(problems.isEmpty());
    // A retry while the pass is open is refused by the queue.
    notice.act(QStringLiteral("extractsUseModel"), cloud.model.id());
    EXPECT_EQ(problems, QStringList{"extracts.notQueued"});
}

TEST(ExtractsDownloadControl, FollowsTheBuiltInModelsFile)
{
    Extracts e;
    EXPECT_TRUE(ExtractsModelNotice::downloadControl(*e.queue).isEmpty());
    e.store->present = false;
    const QVariantList absent = ExtractsModelNotice::downloadControl(*e.queue);
    EXPECT_EQ(noticeActions(QVariantMap{{"items", absent}}), QStringList{"extractsDownload"});
}

TEST(ExtractsPanel, PlansQueuesAndShowsTheWrittenExtract)
{
    Extracts e;
    const MeetingSummary meeting = e.meeting("m");
    auto panel = e.panel(meeting);
    EXPECT_EQ(panel->state(), QStringLiteral("document"));
    EXPECT_TRUE(panel->showsPlan());
    EXPECT_EQ(panel->chosen(), ExtractDefinition::builtInIDs());
    // The built-in model named inside the plan's sentence reads as part of it.
    switchInterfaceLanguage(InterfaceLanguage::en);
    EXPECT_EQ(panel->planModelText(), QStringLiteral("Written by the built-in model"));
    switchInterfaceLanguage(InterfaceLanguage::pl);
    EXPECT_EQ(panel->planModelText(), QStringLiteral("Napisze model wbudowany"));
    removeInterfaceTexts();

    // Ticking in any order keeps the options' order; only summary and tasks are prepared.
    panel->setChosen(QStringLiteral("decisions"), false);
    panel->setChosen(QStringLiteral("summary"), false);
    panel->setChosen(QStringLiteral("tasks"), true);
    panel->setChosen(QStringLiteral("summary"), true);
    EXPECT_EQ(panel->chosen(), (QStringList{"summary", "tasks"}));
    panel->submitGoal(QStringLiteral("  Hire  "));
    EXPECT_EQ(panel->storedGoal(), QStringLiteral("Hire"));

    e.model->reply(Extracts::reply(QStringLiteral("We hire")));
    e.model->reply(Extracts::reply(QStringLiteral("Post the job")));
    panel->prepare();
    ASSERT_TRUE(waitUntil([&] { return e.passEnded(meeting.files); }));
    EXPECT_EQ(panel->document()->plan.chosen, (QStringList{"summary", "tasks"}));
    // Each written extract completes a step of the queue: the panel reads again each time.
    ASSERT_TRUE(waitUntil([&] { return panel->tabs().size() == 2; }));
    ASSERT_TRUE(panel->editor());
    EXPECT_EQ(panel->editor()->rows()[0].toMap()["text"], QStringLiteral("We hire"));
    EXPECT_EQ(panel->editor()->rows()[0].toMap()["time"], QStringLiteral("0:00:04"));
    panel->editor()->play(0);
    EXPECT_EQ(e.played, QList<double>{4.0});

    // A hand edit is stored and read back from the Markdown file.
    panel->editor()->setFocused(0);
    panel->editor()->setText(0, QStringLiteral("We hire two"));
    panel->editor()->setFocused(-1);
    QFile markdown(meeting.files.extractFile(QStringLiteral("summary")));
    ASSERT_TRUE(markdown.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(markdown.readAll()).contains(QStringLiteral("- We hire two [0:00:04]")));
    panel->copy();
    EXPECT_TRUE(e.copied.contains(QStringLiteral("We hire two")));
    // Shown in the file manager; when nothing shows it, the panel says so.
    panel->showInFileManager();
    EXPECT_EQ(e.revealed, QStringList{meeting.files.extractFile(QStringLiteral("summary"))});
    e.revealFails = true;
    panel->showInFileManager();
    ASSERT_TRUE(panel->problem());
    EXPECT_EQ(*panel->problem(), QStringLiteral("files.openFailed"));
    e.revealFails = false;

    // Regenerating adds version 2; the comparison lists the older version first.
    e.model->reply(Extracts::reply(QStringLiteral("We hire a designer")));
    panel->regenerate(QStringLiteral("builtin:extracts-default"));
    ASSERT_TRUE(waitUntil([&] { return panel->versions().size() == 2; }));
    panel->showVersion(2);
    panel->setComparing(true);
    EXPECT_FALSE(panel->editor());
    const QVariantList columns = panel->comparison();
    ASSERT_EQ(columns.size(), 2);
    EXPECT_EQ(columns[0].toMap()["number"].toLongLong(), 1);
    EXPECT_TRUE(columns[0].toMap()["standing"].toBool());
    panel->setComparing(false);
    panel->makeStanding();
    EXPECT_EQ(panel->shownExtract()->standing, 2);

    // Text still being typed when the page goes is stored.
    panel->editor()->setFocused(0);
    panel->editor()->setText(0, QStringLiteral("Left while typing"));
    panel.reset();
    QFile standing(meeting.files.extractFile(QStringLiteral("summary")));
    ASSERT_TRUE(standing.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(standing.readAll()).contains(QStringLiteral("- Left while typing [0:00:04]")));
}

// The plan form under the notice of the meeting's last pass names the model that pass used
// when the person picked it ("Use Another Model"), and prepares with it; otherwise, and once
// that model is no longer offered, the settings' choice.
TEST(ExtractsPanel, ThePlanNamesTheModelPickedForTheMeetingsLastPass)
{
    Extracts e;
    ModelChoices choices;
    choices.addServer(server("llama", "http://127.0.0.1:8080", OffMacPlace::ownServer, "Llama"),
                      {*ServerModel::make("llama", "small-f32.gguf", ModelKind::language)});
    choices.addServer(server("fake", "http://127.0.0.1:9090", OffMacPlace::ownServer, "Fake"),
                      {*ServerModel::make("fake", "fake-model-1", ModelKind::language)});
    const auto choosing = [&](const QString& model) {
        ModelChoices chosen = choices;
        chosen.extracts.defaultModel = model;
        return chosen;
    };
    e.services.settings.setModelChoices(choosing(QStringLiteral("llama/small-f32.gguf")));
    const MeetingSummary meeting = e.meeting("m");
    auto panel = e.panel(meeting);
    switchInterfaceLanguage(InterfaceLanguage::en);
    const QString llama = QStringLiteral("Written by small-f32.gguf \u00B7 Llama");
    const QString fake = QStringLiteral("Written by fake-model-1 \u00B7 Fake");
    EXPECT_EQ(panel->planModelText(), llama);

    // The settings' model fails; the settings choose anew while its notice shows.
    e.model->fail(ExtractsModelFailure(ExtractsError::unreadableReply(QStringLiteral("noise"))));
    panel->prepare();
    ASSERT_TRUE(waitUntil([&] { return e.passEnded(meeting.files); }));
    ASSERT_TRUE(panel->showsPlan());
    e.services.settings.setModelChoices(choosing(QStringLiteral("fake/fake-model-1")));
    EXPECT_EQ(panel->planModelText(), fake);
    e.services.settings.setModelChoices(choosing(QStringLiteral("llama/small-f32.gguf")));
    EXPECT_EQ(panel->planModelText(), llama);

    // Another model picked for the meeting leaves every extract out: the form names it.
    ASSERT_TRUE(panel->passNotice()->handle(QStringLiteral("extractsUseModel"), QStringLiteral("fake/fake-model-1")));
    ASSERT_TRUE(waitUntil([&] { return e.passEnded(meeting.files); }));
    ASSERT_TRUE(panel->showsPlan());
    EXPECT_EQ(panel->planModelText(), fake);
    // Preparing again writes with it, and it stays the meeting's.
    panel->prepare();
    EXPECT_EQ(e.queue->pass(meeting.files)->job.model().id(), QStringLiteral("fake/fake-model-1"));
    ASSERT_TRUE(waitUntil([&] { return e.passEnded(meeting.files); }));
    EXPECT_EQ(panel->planModelText(), fake);

    // Its server removed, the settings' choice again.
    ModelChoices without = choosing(QStringLiteral("llama/small-f32.gguf"));
    without.removeServer(QStringLiteral("fake"));
    e.services.settings.setModelChoices(without);
    EXPECT_EQ(panel->planModelText(), llama);
    removeInterfaceTexts();
}

TEST(ExtractsPanel, ThePlanNamesAServersModelAsTheMenusDo)
{
    Extracts e;
    ModelChoices choices;
    for (const char* id : {"a", "b"})
        choices.addServer(server(id, id == std::string("a") ? "http://127.0.0.1:18480" : "http://127.0.0.1:18480/v1/",
                                 OffMacPlace::ownServer, "127.0.0.1"),
                          {*ServerModel::make(id, "small", ModelKind::language)});
    choices.extracts.defaultModel = QStringLiteral("b/small");
    e.services.settings.setModelChoices(choices);
    auto panel = e.panel(e.meeting("m"));
    switchInterfaceLanguage(InterfaceLanguage::en);
    EXPECT_EQ(panel->planModelText(), QStringLiteral("Written by small \u00B7 127.0.0.1 \u00B7 http://127.0.0.1:18480/v1/"));
    removeInterfaceTexts();
}

// A typed goal belongs to the meeting it was typed for: when the panel is handed the same
// stem in another meetings folder, the draft goes to the first meeting, never the second.
TEST(ExtractsPanel, AGoalDraftStaysWithItsMeeting)
{
    Extracts e;
    const MeetingSummary first = e.meeting("2026-03-05_0930_Sync");
    QTemporaryDir elsewhere;
    MeetingSummary twin{writeExtractsMeeting(elsewhere.path(), first.files.stem(), kMade, true, {})};
    twin.language = QStringLiteral("en");
    const auto goal = [](const MeetingFiles& files) {
        return QJsonDocument::fromJson(readFile(files.json())).object().value(QStringLiteral("goal")).toString();
    };
    auto panel = e.panel(first);
    panel->setGoalText(QStringLiteral("Agree the plan"));
    EXPECT_EQ(goal(first.files), QString()) << "nothing saved while typing";

    panel->setMeeting(twin);
    EXPECT_EQ(goal(first.files), QStringLiteral("Agree the plan"));
    ASSERT_TRUE(waitUntil([&] { return panel->document() && panel->document()->files.sameMeeting(twin.files); }));
    EXPECT_EQ(panel->goalText(), QString());
    // The field, still focused, is left with what it shows.
    panel->leaveGoal(panel->goalText());
    EXPECT_EQ(goal(twin.files), QString());

    panel->setGoalText(QStringLiteral("Hire"));
    panel->close();
    EXPECT_EQ(goal(twin.files), QStringLiteral("Hire")) << "closing saves the draft";
}

TEST(ExtractsPanel, AHandEditOfTheFileRefusesAStaleEditUntilDismissed)
{
    Extracts e;
    const MeetingSummary meeting = e.meeting("m");
    auto panel = e.panel(meeting);
    panel->setChosen(QStringLiteral("decisions"), false);
    panel->setChosen(QStringLiteral("tasks"), false);
    e.model->reply(Extracts::reply(QStringLiteral("We hire")));
    panel->prepare();
    ASSERT_TRUE(waitUntil([&] { return panel->showsExtracts(); }));

    // The file changes under the editor: the edit is refused and its lines offered to copy.
    QFile file(meeting.files.extractFile(QStringLiteral("summary")));
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("- Added by hand [no source]\n");
    file.close();
    panel->editor()->setText(0, QStringLiteral("Mine"));
    panel->editor()->commit();
    const auto refused = e.queue->refusedChange(meeting.files);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->failure.kind, ExtractsFailure::Kind::changedOutside);
    EXPECT_EQ(panel->resets(), 1);
    // The editor starts again from what the file holds now.
    ASSERT_TRUE(waitUntil([&] { return panel->editor() && panel->editor()->rows().size() == 2; }));
    const QVariantList notices = panel->notices();
    ASSERT_EQ(symbols(notices), QStringList{"exclamationmark.triangle"});
    EXPECT_EQ(noticeTexts(notices[0]), (QStringList{"extracts.changedOutside", "extracts.refusedLines"}));

    panel->act(QStringLiteral("extractsDismissRefused"));
    EXPECT_FALSE(e.queue->refusedChange(meeting.files));
    EXPECT_TRUE(panel->notices().isEmpty());
}

TEST(ExtractsPanel, WhatStopsPreparing)
{
    Extracts e;
    // Without a final transcript: the form says so and cannot prepare.
    auto bare = e.panel(e.meeting("bare", false));
    EXPECT_TRUE(bare->needsFinal());
    EXPECT_FALSE(bare->canPrepare());

    // Every chosen template is gone: nothing is queued.
    auto gone = e.panel(e.meeting("gone", true, {{"extractPlan", QJsonArray{"template:old"}}}));
    EXPECT_EQ(gone->chosen(), QStringList{"template:old"});
    gone->prepare();
    EXPECT_EQ(gone->problem(), QStringLiteral("extracts.templatesGone"));
    EXPECT_FALSE(e.queue->pass(gone->document()->files));

    // No transcript language in the document or the listing.
    MeetingSummary quiet = e.meeting("quiet", true, {{"language", "xx"}});
    quiet.language = QStringLiteral("xx");
    auto noLanguage = e.panel(quiet);
    noLanguage->prepare();
    EXPECT_EQ(noLanguage->problem(), QStringLiteral("extracts.noLanguage"));
}

TEST(ExtractsPanel, ThePreviewChoosesTheExtractVersionAndComparison)
{
    Extracts e;
    const MeetingSummary meeting = e.meeting("m");
    {
        auto panel = e.panel(meeting);
        e.model->reply(Extracts::reply(QStringLiteral("One")));
        e.model->reply(Extracts::reply(QStringLiteral("Two")));
        e.model->reply(Extracts::reply(QStringLiteral("Three")));
        panel->prepare();
        ASSERT_TRUE(waitUntil([&] { return e.passEnded(meeting.files) && panel->showsExtracts(); }));
    }
    PageEnvironment environment;
    environment.extractsPreview = std::make_shared<ExtractsPreview>(ExtractsPreview{"decisions", std::nullopt, true});
    auto panel = e.panel(meeting, environment);
    EXPECT_EQ(panel->selectedIndex(), 1);
    EXPECT_TRUE(panel->comparing());
    // A single version shows the editor even when the comparison is asked for.
    EXPECT_TRUE(panel->editor());
    EXPECT_TRUE(panel->comparison().isEmpty());
}

TEST(NewExtractSheet, ValidatesAndAsksBeforeReplacingATemplate)
{
    // What the sheet says about the input names the reason it cannot be used.
    struct Case {
        const char* name;
        QString extractName;
        QString instruction;
        const char* en;
        const char* pl;
        bool canPrepare;
    };
    const char* const enterBoth = "Enter a name and an instruction.";
    const char* const wpiszOba = "Wpisz nazwę i polecenie.";
    const Case cases[] = {
        {"empty", "", "", "", "", false},
        {"blank name", "   ", "Do it", enterBoth, wpiszOba, false},
        {"no instruction", "Risks", "  ", enterBoth, wpiszOba, false},
        {"reserved", "Summary", "Do it", "“Summary” is the name of a built-in extract; choose another name.",
         "„Summary” to nazwa wbudowanego wyciągu; wybierz inną nazwę.", false},
        {"reserved in Polish, padded", " Podsumowanie ", "Do it",
         "“Podsumowanie” is the name of a built-in extract; choose another name.",
         "„Podsumowanie” to nazwa wbudowanego wyciągu; wybierz inną nazwę.", false},
        {"no identifier", "!!!", "Do it", "The name needs at least one letter or digit.",
         "Nazwa musi zawierać co najmniej jedną literę lub cyfrę.", false},
        {"no identifier, no instruction", "!!!", "", "The name needs at least one letter or digit.",
         "Nazwa musi zawierać co najmniej jedną literę lub cyfrę.", false},
        {"a word file names keep", "Live", "Do it", "“Live” cannot name an extract; choose another name.",
         "„Live” nie może być nazwą wyciągu; wybierz inną nazwę.", false},
        {"fine", "Risks", "List the risks", "", "", true},
    };
    PresenterServices s;
    QList<NewExtractSheet::Prepared> prepared;
    NewExtractSheet sheet(s.settings, [&](const NewExtractSheet::Prepared& p) { prepared.append(p); }, {});
    for (const auto language : {InterfaceLanguage::en, InterfaceLanguage::pl}) {
        switchInterfaceLanguage(language);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            sheet.reset();
            EXPECT_EQ(sheet.model(), QStringLiteral("builtin:extracts-default"));
            sheet.setName(c.extractName);
            sheet.setInstruction(c.instruction);
            EXPECT_EQ(sheet.invalidText(), QString::fromUtf8(language == InterfaceLanguage::en ? c.en : c.pl));
            EXPECT_EQ(sheet.canPrepare(), c.canPrepare);
        }
    }
    removeInterfaceTexts();
    sheet.setModel(QStringLiteral("gone/model"));
    EXPECT_FALSE(sheet.canPrepare());
    sheet.setModel(QStringLiteral("builtin:extracts-default"));

    s.settings.addExtractTemplate(QStringLiteral("Risks"), QStringLiteral("Older instruction"));
    sheet.setSaveTemplate(true);
    sheet.prepare();
    EXPECT_TRUE(sheet.asksReplace());
    EXPECT_TRUE(prepared.isEmpty());
    sheet.answerReplace(false);
    EXPECT_TRUE(prepared.isEmpty());
    sheet.prepare();
    sheet.answerReplace(true);
    ASSERT_EQ(prepared.size(), 1);
    EXPECT_EQ(prepared[0].definition.name, QStringLiteral("Risks"));
    EXPECT_TRUE(prepared[0].saveTemplate);
}

TEST(ExtractLinesEditor, FinishesEditsOnceAndKeepsTheUsersDraft)
{
    const ExtractLine a{QStringLiteral("A"), ExtractSource{1, "q", 3725}};
    const ExtractLine b{QStringLiteral("B"), std::nullopt};
    QList<QList<ExtractLine>> saved;
    ExtractLinesEditor editor({a, b}, QStringLiteral("h1"), true, {},
                              [&](const QList<ExtractLine>& lines, const std::optional<QString>&) {
                                  saved.append(lines);
                              });
    EXPECT_EQ(editor.rows()[0].toMap()["time"], QStringLiteral("1:02:05"));
    EXPECT_FALSE(editor.rows()[0].toMap()["playable"].toBool()); // no player
    // Adding a line and leaving it empty saves nothing.
    editor.addLine();
    EXPECT_EQ(editor.focusRequest(), 2);
    editor.setFocused(2);
    editor.setFocused(-1);
    EXPECT_TRUE(saved.isEmpty());
    // Return twice on the same content saves once; blank lines are left out.
    editor.setText(1, QStringLiteral("  B2 "));
    editor.commit();
    editor.commit();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0], (QList<ExtractLine>{a, {QStringLiteral("  B2 "), std::nullopt}}));
    // Stored lines arriving while a line has focus leave the draft alone.
    editor.setFocused(0);
    editor.update({b}, QStringLiteral("h2"));
    EXPECT_EQ(editor.draft().size(), 3);
    // Removing saves at once.
    editor.removeLine(0);
    EXPECT_EQ(saved.size(), 2);

    for (const double bad : {-5.0, 1e300, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_FALSE(ExtractLinesEditor::timeMark(bad));
}

TEST(FinalPassNoticeOnAMeetingPage, OffersTheStartJobAndHidesADonePass)
{
    PresenterServices s;
    FinalTranscriptQueue queue(FinalTranscriptQueue::Services{});
    FinalPassNotice notice(&queue, s.settings);
    const MeetingFiles files(QDir::tempPath(), QStringLiteral("nowhere"));
    const FinalPassJob job(files, kMade, TranscriptLanguage::en, FinalModel::turbo, std::nullopt, false);
    notice.show(files, job, false);
    ASSERT_EQ(notice.notices().size(), 1);
    EXPECT_EQ(noticeActions(notice.notices()[0]), QStringList{"finalStart"});
    notice.show(files, std::nullopt, false);
    EXPECT_TRUE(notice.notices().isEmpty());
    notice.show(std::nullopt);
    EXPECT_TRUE(notice.notices().isEmpty());
}

} // namespace
} // namespace vesmar
