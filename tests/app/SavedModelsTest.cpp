// The Models pane's section of models kept on this computer: downloads with their progress,
// cancel and failures, and the removal with its question and the failures it keeps.
#include "ExtractsFixture.h"
#include "ModelFakes.h"

#include "finalpass/FinalTranscriptQueue.h"
#include "pages/settings/ModelsPanePresenter.h"
#include "pages/settings/SavedModelsSection.h"
#include "speakers/RememberedVoices.h"
#include "speakers/ScriptedSpeakerEngine.h"
#include "speakers/SpeakersModel.h"
#include "pages/shared/SettingsPaneSelection.h"
#include "texts/Formats.h"
#include "texts/ModelMessages.h"
#include "texts/Texts.h"

#include <QPromise>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

namespace vesmar {
namespace {

using namespace test;

// Each call searches a fresh rows() list and returns a copy, so a test has to call this again
// after anything changes. A key with no row gives an empty map, which is how tests check for
// absence. Reading a field of that empty map gives an invalid QVariant that converts to false, 0
// or an empty string, so a check for such a value does not prove that the row exists.
QVariantMap rowOf(const SavedModelsSection& section, const QString& key)
{
    for (const QVariant& row : section.rows())
        if (row.toMap().value("key") == key)
            return row.toMap();
    return {};
}

// Actions come back in row order, so comparing with a QStringList checks the order and the number
// of buttons as well as their names. A row with no buttons, or an empty map from rowOf, gives an
// empty list.
QStringList buttonActions(const QVariantMap& row)
{
    QStringList actions;
    for (const QVariant& button : row.value("buttons").toList())
        actions.append(button.toMap().value("action").toString());
    return actions;
}

// Puts real settings, a real download queue and a real speakers model over scripted stores and
// engines. Tests change the fakes directly, send user actions through act() and read the outcome
// from rows(). Sections made by section() point into this fixture, so they must not outlive it;
// the tests keep them as locals.
class SavedModels : public ::testing::Test {
protected:
    SavedModels()
    {
        // Two servers are saved but three server models: "gone" names a server that is not in the
        // list, so its model must get no row. Both servers carry the same ownServer place and
        // differ in their address and flags.
        ModelChoices choices;
        choices.servers = {*ModelServer::make("office", QUrl("https://speech.office.example.com/v1"), OffMacPlace::ownServer,
                                              "Office box", true, 2, false),
                           *ModelServer::make("ollama", QUrl("http://localhost:11434"), OffMacPlace::ownServer, "Ollama",
                                              false, 1, true)};
        choices.models = {*ServerModel::make("office", "whisper-large-v3", ModelKind::speech),
                          *ServerModel::make("gone", "llama3", ModelKind::language),
                          *ServerModel::make("ollama", "qwen3", ModelKind::language)};
        // Large-v3 is the default final model and turbo is assigned to Polish only. The removal
        // question is thus tested for a model reached through the default and for one reached
        // through a language alone.
        choices.final.defaultModel = builtInModel::id(BuiltInModel::whisperLargeV3);
        choices.final.languages = {{"pl", builtInModel::id(BuiltInModel::whisperTurbo)}};
        settings().setModelChoices(choices);
        settings().setOfflineMode(false);
        recorder.state = idleState();
        // Expected values are built with localizedText and localizedFormat, and some are plain
        // English literals, so the language has to be set before a test body compares anything.
        switchInterfaceLanguage(InterfaceLanguage::en);
    }
    void TearDown() override { removeInterfaceTexts(); }

    AppSettings& settings() { return extracts.services.settings; }

    // Every call builds a new section over the same owners, so a test can alter the fixture and
    // then build a second section to see the effect. Passing false leaves out the speakers model.
    // The trash callback reports success without touching a file.
    std::unique_ptr<SavedModelsSection> section(bool withSpeakers = true)
    {
        return std::make_unique<SavedModelsSection>(
            settings(), SavedModelsSection::Owners{.finals = &finals,
                                                   .extracts = extracts.queue.get(),
                                                   .recorder = &recorder,
                                                   .speakers = withSpeakers ? &speakers : nullptr,
                                                   .trash = [](const QString&) -> std::expected<void, PosixError> { return {}; }});
    }

    Extracts extracts;
    // Shared with the queue below, and therefore declared before it. Tests keep this handle to
    // decide which models are present, to drive the downloads they started and to choose the
    // answer to a removal.
    std::shared_ptr<HeldFinalModels> store = std::make_shared<HeldFinalModels>();
    FinalTranscriptQueue finals{FinalTranscriptQueue::Services{.models = store}};
    StubRecorder recorder;
    QTemporaryDir dir;
    ScriptedSpeakerEngine engine;
    // Takes its path from the temporary directory, so dir must be declared first. The voices file
    // then lives only as long as the test.
    RememberedVoices remembered{dir.path() + "/voices.json"};
    FixedClock clock;
    // Declared last because it is built from engine, remembered and clock, and members are
    // initialised in declaration order.
    SpeakersModel speakers{engine, remembered, nullptr, clock};
};

TEST_F(SavedModels, ListsTheModelsOnThisComputerThenTheSavedServerModels)
{
    const auto saved = section();
    QStringList names, statuses;
    for (const QVariant& row : saved->rows()) {
        names.append(row.toMap().value("name").toString());
        statuses.append(row.toMap().value("status").toString());
    }
    // The model of a server no longer saved has no row.
    EXPECT_EQ(names, (QStringList{"Parakeet v3", "Whisper large-v3", "Whisper large-v3-turbo",
                                  localizedText("models.extractsDefault"), localizedText("models.speakerModel"),
                                  "whisper-large-v3", "qwen3"}));
    // The live model's row formats its size with modelSizeText, while the final models use their
    // own text key and gigabytesText. The two expectations are therefore not interchangeable.
    EXPECT_EQ(statuses[0], localizedFormat("models.downloadedSize", modelSizeText(483000000)));
    EXPECT_EQ(statuses[1], localizedFormat("settings.finalModel.downloaded", gigabytesText(finalModel::downloadBytes(FinalModel::largeV3))));
    for (const QString key : {"parakeet", "final:large-v3", "final:turbo", "extracts", "speaker"}) {
        SCOPED_TRACE(key.toStdString());
        const QVariantMap row = rowOf(*saved, key);
        EXPECT_TRUE(row.value("removable").toBool());
        EXPECT_TRUE(row.value("removeEnabled").toBool());
        EXPECT_EQ(buttonActions(row), QStringList{"removeModel"});
        EXPECT_EQ(row.value("note"), QString());
    }

    const QVariantList rows = saved->rows();
    // Indexes 5 and 6 follow from the five built-in rows that come first, at 0 to 4. Adding a
    // built-in model shifts them, here and in the offline checks below.
    const QVariantMap office = rows[5].toMap(), ollama = rows[6].toMap();
    EXPECT_EQ(office.value("detail").toString(), QString("Office box · " + modelKindName(ModelKind::speech)));
    // Both servers were saved as ownServer, so the symbol cannot come from that value alone: the
    // one at localhost is shown as this computer, the other as a rack.
    EXPECT_EQ(office.value("placeSymbol"), QStringLiteral("server.rack"));
    EXPECT_EQ(ollama.value("placeSymbol"), QStringLiteral("laptopcomputer"));
    EXPECT_TRUE(office.value("buttons").toList().isEmpty());

    // Offline, the remote server's model is dimmed and says why; this computer's is not.
    settings().setOfflineMode(true);
    // The same section is read again after the setting changed, so the offline state must reach
    // rows() without building a new section.
    EXPECT_TRUE(saved->rows()[5].toMap().value("dimmed").toBool());
    EXPECT_EQ(saved->rows()[5].toMap().value("status"), localizedText("models.unavailableOffline"));
    EXPECT_FALSE(saved->rows()[6].toMap().value("dimmed").toBool());

    // Without a speakers model there is no speaker row.
    EXPECT_TRUE(rowOf(*section(false), "speaker").isEmpty());
}

TEST_F(SavedModels, AFinalDownloadShowsItsProgressAndCancels)
{
    // Removed before the section is built, so its very first rows already have to offer the
    // download.
    store->present.erase(FinalModel::turbo);
    const auto saved = section();
    QVariantMap turbo = rowOf(*saved, "final:turbo");
    EXPECT_FALSE(turbo.value("removable").toBool());
    EXPECT_EQ(buttonActions(turbo), QStringList{"finalDownload"});

    // The final download actions take the raw value of the model, not the row key: "final:turbo"
    // is for rowOf and removeModel.
    saved->act("finalDownload", rawValue(FinalModel::turbo));
    // An assertion that stops the test, because back() is called on this list further down and
    // would be undefined on an empty one.
    ASSERT_EQ(store->downloads.size(), 1u);
    turbo = rowOf(*saved, "final:turbo");
    EXPECT_EQ(turbo.value("status"), localizedText("final.downloadStarting"));
    // Progress has two values outside the 0 to 1 range: -2 means a download has started with no
    // fraction known yet, and -1, seen in the live model's cases, means nothing is downloading.
    EXPECT_EQ(turbo.value("progress").toDouble(), -2.0);
    EXPECT_EQ(buttonActions(turbo), QStringList{"finalCancelDownload"});
    // Every final model waits while one downloads: the present one says so.
    const QVariantMap large = rowOf(*saved, "final:large-v3");
    EXPECT_FALSE(large.value("removeEnabled").toBool());
    EXPECT_EQ(large.value("note"), localizedText("models.removeWhileDownloading"));

    store->downloads.back().progress(0.25);
    // Progress may reach the row only after events are processed, hence the wait. Comparing
    // doubles with == is fine here because 0.25 has an exact binary form and is passed on
    // unscaled.
    ASSERT_TRUE(waitUntil([&] { return rowOf(*saved, "final:turbo").value("progress").toDouble() == 0.25; }));
    EXPECT_EQ(rowOf(*saved, "final:turbo").value("status"), localizedFormat("final.downloading", percentText(0.25)));

    // Cancelling takes two steps. The action only marks the token as cancelled; the row goes back
    // to its download button once the store ends the download with CancellationError. A cancelled
    // download is not a failure, so the status is empty afterwards, unlike the failed one below.
    saved->act("finalCancelDownload", rawValue(FinalModel::turbo));
    EXPECT_TRUE(store->downloads.back().token.isCancelled());
    store->end(std::unexpected(CancellationError{}));
    ASSERT_TRUE(waitUntil([&] { return buttonActions(rowOf(*saved, "final:turbo")) == QStringList{"finalDownload"}; }));
    EXPECT_EQ(rowOf(*saved, "final:turbo").value("status"), QString());

    // A failed download says so and offers the download again.
    saved->act("finalDownload", rawValue(FinalModel::turbo));
    store->end(std::unexpected(FinalModelUnavailable{}));
    ASSERT_TRUE(waitUntil([&] { return rowOf(*saved, "final:turbo").value("status") == localizedText("final.downloadFailed"); }));
    EXPECT_EQ(buttonActions(rowOf(*saved, "final:turbo")), QStringList{"finalDownload"});
}

TEST_F(SavedModels, TheLiveAndSpeakerModelsShowTheirDownloadStates)
{
    const auto saved = section();
    struct Case {
        const char* name;
        ModelState state;
        QString status;
        QString tint;
        double progress;
        QStringList actions;
    };
    const QString size = modelSizeText(483000000);
    // Refused and failed offer the same button and differ only in their text. Preparing already
    // counts as downloaded: it shows the size and the remove button, with progress at -1.
    const Case cases[] = {
        {"not downloaded", ModelState::notDownloaded(), {}, {}, -1, {"liveDownload"}},
        {"refused", ModelState::notDownloaded(DownloadProblem::refused), localizedText("model.downloadRefused"), "orange", -1, {"liveDownload"}},
        {"failed", ModelState::notDownloaded(DownloadProblem::failed), localizedText("final.downloadFailed"), "orange", -1, {"liveDownload"}},
        {"starting", ModelState::downloading(), localizedText("final.downloadStarting"), "secondary", -2, {"liveCancelDownload"}},
        {"running", ModelState::downloading(0.4), localizedFormat("final.downloading", percentText(0.4)), "secondary", 0.4, {"liveCancelDownload"}},
        {"preparing", ModelState::preparing(), localizedFormat("models.downloadedSize", size), "secondary", -1, {"removeModel"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Setting the state alone announces nothing; update() follows so that the section can take
        // up the new state before its row is read.
        recorder.state.modelState = c.state;
        recorder.update();
        const QVariantMap row = rowOf(*saved, "parakeet");
        EXPECT_EQ(row.value("status").toString(), c.status);
        EXPECT_EQ(row.value("statusTint").toString(), c.tint);
        EXPECT_EQ(row.value("progress").toDouble(), c.progress);
        EXPECT_EQ(buttonActions(row), c.actions);
    }
    saved->act("liveDownload");
    saved->act("liveCancelDownload");
    // Only the last two calls are compared, so whatever the recorder noted earlier in the test
    // does not matter.
    EXPECT_EQ(recorder.calls.mid(recorder.calls.size() - 2),
              (QStringList{"downloadSpeechModel", "cancelSpeechModelDownload"}));

    // A live model that failed to load is on this computer: its size, its button and a note.
    recorder.state.modelState = ModelState::failed();
    recorder.update();
    QVariantMap live = rowOf(*saved, "parakeet");
    EXPECT_TRUE(live.value("removable").toBool());
    EXPECT_EQ(live.value("note"), localizedText("model.failed"));
    EXPECT_TRUE(live.value("noteWarns").toBool());

    // The speaker model: missing, downloading, then failed.
    engine.present = false;
    speakers.checkModel();
    ASSERT_TRUE(waitUntil([&] { return !speakers.modelPresent(); }));
    EXPECT_EQ(buttonActions(rowOf(*saved, "speaker")), QStringList{"speakerDownload"});
    saved->act("speakerDownload");
    ASSERT_EQ(engine.downloadCalls.size(), 1u);
    // The cancel button is awaited before the failure is answered, which shows that the row passed
    // through its downloading state rather than straight from missing to failed.
    ASSERT_TRUE(waitUntil([&] { return buttonActions(rowOf(*saved, "speaker")) == QStringList{"speakerCancelDownload"}; }));
    engine.downloadCalls.back().answer(std::unexpected(SpeakerModelStoreFailure(ModelDownloadError{ModelDownloadError::Status{500}})));
    ASSERT_TRUE(waitUntil([&] { return buttonActions(rowOf(*saved, "speaker")) == QStringList{"speakerDownload"}; }));
    EXPECT_EQ(rowOf(*saved, "speaker").value("statusTint"), QStringLiteral("orange"));
    // Only the presence of a message is checked, so the wording for a failed speaker download can
    // change without touching this test.
    EXPECT_FALSE(rowOf(*saved, "speaker").value("status").toString().isEmpty());
}

// The live model's size reads as the recorder page's download button writes it.
TEST_F(SavedModels, TheLiveModelsSizeReadsAsOnTheRecorderPage)
{
    const auto saved = section();
    // Sizes are in decimal units with one decimal place: 2,510,000,000 bytes is 2.51 GB and is
    // shown as 2.5. Dividing by 1024 three times would give about 2.3 instead. The value is
    // published by the first update() in the loop.
    recorder.state.speechModelBytes = 2'510'000'000;
    struct Case {
        InterfaceLanguage language;
        ModelState state;
        const char* text;
    };
    const Case cases[] = {
        {InterfaceLanguage::en, ModelState::notDownloaded(), "Download (2.5 GB)"},
        {InterfaceLanguage::en, ModelState::ready(), "Downloaded (2.5 GB)"},
        {InterfaceLanguage::pl, ModelState::notDownloaded(), "Pobierz (2,5 GB)"},
        {InterfaceLanguage::pl, ModelState::ready(), "Pobrano (2,5 GB)"},
    };
    for (const Case& c : cases) {
        // The section was built under English and is kept across the switch, so its texts and the
        // decimal mark must follow the language in force when the row is read.
        switchInterfaceLanguage(c.language);
        recorder.state.modelState = c.state;
        recorder.update();
        const QVariantMap row = rowOf(*saved, "parakeet");
        const QVariantList buttons = row.value("buttons").toList();
        // A missing model carries its size in the button's text, a downloaded one in its status.
        // With no button, value(0) gives an invalid QVariant and so an empty text, which fails the
        // comparison instead of reading out of range.
        const QString shown = c.state.kind == ModelState::Kind::ready ? row.value("status").toString()
                                                                      : buttons.value(0).toMap().value("text").toString();
        EXPECT_EQ(shown, QString::fromUtf8(c.text)) << rawValue(c.language).toStdString();
    }
    switchInterfaceLanguage(InterfaceLanguage::en);
}

// A model's figure in its row is the one its removal question gives, whatever its size.
TEST_F(SavedModels, EachModelGivesOneSizeInItsRowAndItsQuestion)
{
    const auto saved = section();
    // Matches a figure with its unit, allowing a dot or comma inside the number and a plain or
    // no-break space before the unit. From "Downloaded (2.5 GB)" it takes "2.5 GB".
    static const QRegularExpression size(QStringLiteral("\\d[\\d.,]*[ \u00A0](?:kB|MB|GB)"));
    for (const QString key : {"parakeet", "final:large-v3", "final:turbo", "extracts", "speaker"}) {
        SCOPED_TRACE(key.toStdString());
        const QString status = rowOf(*saved, key).value("status").toString();
        const QString shown = size.match(status).captured();
        // Has to stop the test: every string contains the empty string, so without a match the
        // check on the question below would pass while comparing nothing.
        ASSERT_FALSE(shown.isEmpty()) << status.toStdString();
        saved->act("removeModel", key);
        EXPECT_TRUE(saved->questionMessage().contains(shown)) << saved->questionMessage().toStdString();
        saved->act("cancelRemoveModel");
    }
}

TEST_F(SavedModels, TheQuestionNamesTheModelItsSizeAndWhatWaits)
{
    const auto saved = section();
    struct Case {
        const char* key;
        QString name;
        QString size;
        bool waits;
    };
    // With the fixture's choices something waits for each of these models, so waits is true
    // throughout. The cases without waiting follow the loop, once the choices have been changed.
    const Case cases[] = {
        {"final:large-v3", "Whisper large-v3", gigabytesText(finalModel::downloadBytes(FinalModel::largeV3)), true},
        // Only assigned to a language: it still waits.
        {"final:turbo", "Whisper large-v3-turbo", gigabytesText(finalModel::downloadBytes(FinalModel::turbo)), true},
        {"extracts", BuiltInExtractsModel::name, gigabytesText(BuiltInExtractsModel::bytes), true},
        {"parakeet", "Parakeet v3", byteCountText(483000000), true},
        {"speaker", localizedText("models.speakerModelName"), byteCountText(SpeakersModel::downloadSize), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        saved->act("removeModel", c.key);
        ASSERT_TRUE(saved->asking());
        EXPECT_EQ(saved->questionTitle(), localizedFormat("models.removeModelTitle", c.name));
        // The message is compared whole: the note with the size, then one space and the waiting
        // sentence. An extra sentence or a different separator fails the test.
        QString message = localizedFormat("models.removeModelNote", c.size);
        if (c.waits)
            message += " " + removeWaitsText(*SavedModelsSection::fromKey(c.key));
        EXPECT_EQ(saved->questionMessage(), message);
        saved->act("cancelRemoveModel");
        EXPECT_FALSE(saved->asking());
    }

    // A final model neither the default nor assigned, and extracts written elsewhere: no waiting.
    ModelChoices choices = settings().modelChoices();
    // Clearing the languages frees turbo, since the default is still large-v3. Extracts are freed
    // by pointing their default at a server model, written as server id, slash, model name.
    choices.final.languages.clear();
    choices.extracts.defaultModel = QStringLiteral("ollama/qwen3");
    settings().setModelChoices(choices);
    for (const QString key : {"final:turbo", "extracts"}) {
        saved->act("removeModel", key);
        EXPECT_FALSE(saved->questionMessage().contains(removeWaitsText(*SavedModelsSection::fromKey(key))));
        saved->act("cancelRemoveModel");
    }
    // Nothing is asked for a model that is not here.
    store->present.erase(FinalModel::turbo);
    // Taking the model out of the fake's set announces nothing, so the queue's signal is raised by
    // hand before the question is tried.
    Q_EMIT finals.modelsGenerationChanged();
    saved->act("removeModel", "final:turbo");
    EXPECT_FALSE(saved->asking());
}

TEST_F(SavedModels, ARemovalKeepsOnlyFailuresOfModelsStillHere)
{
    const auto saved = section();
    struct Case {
        const char* name;
        HeldFinalModels::Outcome answer;
        QString note;
    };
    // A link has its own explanation, while an error from the system such as EACCES gets the
    // general one. Both must show as warnings on the row.
    const Case cases[] = {
        {"a link", std::unexpected(FinalModelStoreFailure(ModelTrashError::isLink)), localizedText("models.removeIsLink")},
        {"not moved", std::unexpected(FinalModelStoreFailure(PosixError{EACCES})), localizedText("models.removeFailed")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store->trashAnswer = c.answer;
        saved->act("removeModel", "final:turbo");
        saved->act("confirmRemoveModel");
        // The question closes as soon as it is confirmed, before the store's answer has been
        // waited for. The failure therefore appears on the row and not in the question.
        EXPECT_FALSE(saved->asking());
        ASSERT_TRUE(waitUntil([&] { return rowOf(*saved, "final:turbo").value("note") == c.note; }));
        EXPECT_TRUE(rowOf(*saved, "final:turbo").value("noteWarns").toBool());
    }
    // Turbo is listed twice, so the failure kept from the first attempt did not stop the second
    // one from reaching the store.
    EXPECT_EQ(store->trashed, (QList<FinalModel>{FinalModel::turbo, FinalModel::turbo}));

    // A download of the model drops its failure; the failure stays while nothing downloads.
    store->present.erase(FinalModel::turbo);
    saved->act("finalDownload", rawValue(FinalModel::turbo));
    store->present.insert(FinalModel::turbo);
    store->end({});
    ASSERT_TRUE(waitUntil([&] { return finals.downloads().empty() || rowOf(*saved, "final:turbo").value("removable").toBool(); }));
    EXPECT_FALSE(saved->removalFailure({RemovableModel::Final{FinalModel::turbo}}).has_value());

    // A move that worked records nothing and the model is gone.
    store->trashAnswer = {};
    saved->act("removeModel", "final:turbo");
    saved->act("confirmRemoveModel");
    ASSERT_TRUE(waitUntil([&] { return buttonActions(rowOf(*saved, "final:turbo")) == QStringList{"finalDownload"}; }));
    EXPECT_EQ(rowOf(*saved, "final:turbo").value("note"), QString());
}

TEST_F(SavedModels, AModelInUseCannotBeRemovedAndABlockedAnswerRecordsNothing)
{
    const auto saved = section();
    // A block known beforehand disables removal and explains why in a plain note. It is not a
    // failure, so noteWarns stays false.
    recorder.state.speechModelRemovalBlock = ModelRemovalBlock::inUse;
    recorder.update();
    QVariantMap live = rowOf(*saved, "parakeet");
    EXPECT_FALSE(live.value("removeEnabled").toBool());
    EXPECT_EQ(live.value("note"), removeInUseText({RemovableModel::Parakeet{}}));
    EXPECT_FALSE(live.value("noteWarns").toBool());

    // The recording began after the question was asked.
    recorder.state.speechModelRemovalBlock.reset();
    recorder.update();
    saved->act("removeModel", "parakeet");
    recorder.trashAnswer = ModelRemovalFailure{ModelRemovalFailure::Blocked{ModelRemovalBlock::inUse}};
    saved->act("confirmRemoveModel");
    // Proves that the removal was really attempted; otherwise the missing failure checked below
    // could just mean that nothing had run.
    ASSERT_TRUE(recorder.calls.contains("moveSpeechModelToTrash"));
    // No visible change is expected, so there is no condition to wait for. Pending events are
    // processed once so that a queued answer would have its chance to record a failure.
    QCoreApplication::processEvents();
    EXPECT_FALSE(saved->removalFailure({RemovableModel::Parakeet{}}).has_value());

    // A store given by hand keeps its final models: no button, no note.
    store->marker = false;
    const auto byHand = section();
    const QVariantMap final = rowOf(*byHand, "final:large-v3");
    EXPECT_FALSE(final.value("removable").toBool());
    EXPECT_TRUE(final.value("buttons").toList().isEmpty());
    EXPECT_EQ(final.value("note"), QString());
}

TEST_F(SavedModels, AFailureGivenAtTheStartShowsUntilTheModelDownloads)
{
    store->present.erase(FinalModel::turbo);
    // Built directly because section() has no way to pass in earlier failures. Only the queue is
    // given as an owner, and the final model rows must work with that alone.
    SavedModelsSection saved(settings(), {.finals = &finals,
                                          .removalFailed = {{RemovableModel{RemovableModel::Final{FinalModel::largeV3}},
                                                             ModelRemovalFailure{ModelRemovalFailure::IsLink{}}}}});
    EXPECT_EQ(rowOf(saved, "final:large-v3").value("note"), localizedText("models.removeIsLink"));
    // Turbo was made absent above so that this download can start. The failure is checked right
    // after act() with no wait, so it has to be dropped by the time the action returns.
    saved.act("finalDownload", rawValue(FinalModel::turbo));
    // Any final download blocks large-v3 as well, and so drops its failure.
    EXPECT_FALSE(saved.removalFailure({RemovableModel::Final{FinalModel::largeV3}}).has_value());
}

TEST_F(SavedModels, ThePaneHoldsTheSectionAndTheOffer)
{
    // The pane gets the same kind of owners and builds its own section from them. The rows are
    // then read through savedModels(), which is asserted first because it is dereferenced.
    ModelsPanePresenter pane(settings(), nullptr, {}, {}, {.finals = &finals});
    ASSERT_NE(pane.savedModels(), nullptr);
    EXPECT_FALSE(rowOf(*pane.savedModels(), "final:turbo").isEmpty());
    // Without an Ollama service there is no offer.
    EXPECT_FALSE(pane.canOfferOllama());
    // The action is sent although it is not on offer: without a service it must leave the offer
    // null.
    pane.act("useOllama");
    EXPECT_EQ(pane.ollamaOffer(), nullptr);
}

} // namespace
} // namespace vesmar
