// Message builders: each case of a core value gives its key with the right arguments, in
// both languages.
#include "texts/ExtractsMessages.h"
#include "texts/Formats.h"
#include "texts/ModelMessages.h"
#include "texts/NotificationMessages.h"
#include "texts/RecordingMessages.h"
#include "texts/SpaceMessages.h"
#include "texts/Texts.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QTextBoundaryFinder>

#include <functional>
#include <limits>

namespace vesmar {
namespace {

// One row of a message table: build makes the text, and either key with arguments or literal says
// what it must equal. The optional lets builders that may give no text, such as
// transcriptInJSONText(), share the table with those that always give one; check() then insists
// that a text came back.
struct Case {
    const char* what;
    // A std::function and not a function pointer, because many rows capture values of their test,
    // some by reference. That holds as long as check() calls them before it returns, while the
    // test's locals still exist.
    std::function<std::optional<QString>()> build;
    const char* key; // nullptr: the builder gives the literal below
    // Placeholder values in order, already in the form the reader sees: "46" for a progress of
    // 0.456, or a text made by another formatter in the language that is on.
    QStringList arguments;
    // Read only when key is null; next to a key it would be ignored. The default lets the other
    // rows end after their arguments.
    QString literal = {};
};

// The text a key gives with the arguments; the builder must give exactly this.
QString expectedText(const Case& c)
{
    // With a null key the arguments are not looked at, so such a row leaves them empty and puts
    // the whole text, numbers included, into literal. Texts joined from two keys, or formed by a
    // count, are tested that way.
    return c.key ? localizedFormat(QString::fromLatin1(c.key), c.arguments) : c.literal;
}

// The table is made anew in each language, so expected arguments are in that language too.
void check(const std::function<std::vector<Case>()>& makeCases)
{
    for (const auto language : {InterfaceLanguage::en, InterfaceLanguage::pl}) {
        switchInterfaceLanguage(language);
        // The range-based for keeps the returned vector alive until the loop ends, so the
        // reference c stays valid although makeCases() returns a temporary.
        for (const Case& c : makeCases()) {
            const auto built = c.build();
            // Stops check() before the next line would read an empty optional. A gtest ASSERT
            // leaves only the function it stands in, so statements after check() in the calling
            // test still run.
            ASSERT_TRUE(built.has_value()) << c.what;
            EXPECT_EQ(*built, expectedText(c)) << c.what << " in " << rawValue(language).toStdString();
            // Every key a builder picks exists: a missing one would show the bare key.
            if (c.key) {
                // The comparison above cannot notice this by itself: for an unknown key both the
                // builder and expectedText() would give the same bare key and agree.
                EXPECT_NE(localizedText(QString::fromLatin1(c.key)), QString::fromLatin1(c.key)) << c.key;
            }
        }
    }
    // These tests have no fixture that restores the language, so each helper or test that switches
    // it puts English back itself.
    switchInterfaceLanguage(InterfaceLanguage::en);
}

// Must stay above march5, which uses it: objects at this level are initialized in the order they
// are written. The rows pass this zone on explicitly, so the expected times do not depend on the
// zone of the computer running the tests.
const QTimeZone zone("Europe/Warsaw");
// 15:05 in Warsaw, 14:05 in UTC. A builder that dropped its zone argument and used UTC would show
// another hour than the expected text.
const QDateTime march5(QDate(2025, 3, 5), QTime(15, 5), zone);

// Several values share a key on purpose: destinationExists and notWritable both give
// import.error.notWritable, the sources user and importTime both give import.dateNone, and a file
// name, creation or modification date has a text of its own. Giving one of a shared pair a
// separate text means changing its row here as well. The live file rows also show that the second
// argument, whether the recording has ended, picks between two sentences, while finishTimedOut has
// one.
TEST(Messages, RecordingAndImport)
{
    // Every kind gets the same detail, so the rows show which kinds pass it on to the reader. The
    // device and the two folder failures put it into their text; other and permissionDenied must
    // leave it out, which is why their expected arguments are empty.
    const auto start = [](StartFailure::Kind kind) { return StartFailure{kind, QStringLiteral("No such device")}; };
    // The detail is a marker that no row expects to see: if a builder let the engine's own wording
    // through to the reader, the comparison would fail.
    const auto transcript = [](TranscriptFailure::Kind kind) { return TranscriptFailure{kind, QStringLiteral("engine text")}; };
    using TK = TranscriptFailure::Kind;
    // Loading rounds to whole percent with halves going up: 0.456 gives 46, 0.005 gives 1, NaN
    // gives 0. Import progress is cut and capped instead: 0.425 gives 42 and 1.7 gives 100. Time
    // left starts counting at 30 s and rounds to the nearest minute: 30 and 89 s give 1, 90 s
    // gives 2, and infinity reads as under a minute. A gap's length is its end minus its start,
    // 12.5 - 10 = 2.5 s. An interrupted recording of 3725.9 s rounds to 3726 s and shows 1:02:06;
    // below an hour the hours are left out, as in 1:05.
    check([&] { return std::vector<Case>{
        {"model preparing", [] { return modelStateText(std::nullopt); }, "model.preparing", {}},
        {"model loading rounds half away", [] { return modelStateText(0.456); }, "model.loading", {"46"}},
        {"model loading at one half percent", [] { return modelStateText(0.005); }, "model.loading", {"1"}},
        {"model loading not finite", [] { return modelStateText(std::numeric_limits<double>::quiet_NaN()); }, "model.loading", {"0"}},
        {"start device", [&] { return startFailureText(start(StartFailure::Kind::deviceUnavailable)); }, "start.deviceUnavailable", {"No such device"}},
        {"start folder not writable", [&] { return startFailureText(start(StartFailure::Kind::folderNotWritable)); }, "start.folderNotWritable", {"No such device"}},
        {"start folder unreachable", [&] { return startFailureText(start(StartFailure::Kind::folderUnreachable)); }, "start.folderUnreachable", {"No such device"}},
        {"start other hides its text", [&] { return startFailureText(start(StartFailure::Kind::other)); }, "start.other", {}},
        {"start permission", [&] { return startFailureText(start(StartFailure::Kind::permissionDenied)); }, "permission.deniedTitle", {}},
        {"finished one", [] { return interruptedFinishedText(1); }, "interrupted.finishedOne", {}},
        {"finished many, no count", [] { return interruptedFinishedText(3); }, "interrupted.finishedMany", {}},
        {"sleep title", [] { return sleepStopTitle(march5, zone); }, "recording.sleepTitle", {timeText(march5, zone)}},
        {"engine failed, ended", [&] { return liveTranscriptProblemText(transcript(TK::engineFailed), true); }, "transcript.stoppedDuring", {}},
        {"engine failed, going on", [&] { return liveTranscriptProblemText(transcript(TK::engineFailed), false); }, "transcript.stoppedContinuing", {}},
        {"live file, ended", [&] { return liveTranscriptProblemText(transcript(TK::liveFileNotWritable), true); }, "transcript.liveFileFailed", {}},
        {"live file, going on", [&] { return liveTranscriptProblemText(transcript(TK::liveFileNotWritable), false); }, "transcript.liveFileFailedContinuing", {}},
        {"finish timed out", [&] { return liveTranscriptProblemText(transcript(TK::finishTimedOut), false); }, "transcript.finishTimedOut", {}},
        {"in JSON all", [&] { return transcriptInJSONText(transcript(TK::liveFileNotWritable)); }, "transcript.inJSONAll", {}},
        {"in JSON so far", [&] { return transcriptInJSONText(transcript(TK::finishTimedOut)); }, "transcript.inJSONSoFar", {}},
        {"capture", [] { return recordingFailureText(RecordingError::capture(QStringLiteral("x"))); }, "recording.captureFailed", {}},
        {"wav", [] { return recordingFailureText(RecordingError::wavWrite(QStringLiteral("x"))); }, "recording.wavFailed", {}},
        {"gap no data", [] { return gapText({10, 12.5, GapReason::noData}); }, "transcript.gapNoData", {secondsText(2.5)}},
        {"gap device", [] { return gapText({10, 25, GapReason::deviceChanged}); }, "transcript.gapDeviceChanged", {"15"}},
        {"interrupted title one", [] { return interruptedTitle(1); }, "interrupted.titleOne", {}},
        {"interrupted title zero", [] { return interruptedTitle(0); }, "interrupted.titleMany", {"0"}},
        {"interrupted line", [] { return interruptedLineText(march5, 3725.9, std::nullopt, zone); }, "interrupted.line",
         {styledDateText(march5, zone, DateStyle::longStyle, DateStyle::shortStyle), "1:02:06"}},
        {"interrupted line short", [] { return interruptedLineText(march5, 65, std::nullopt, zone); }, "interrupted.line",
         {styledDateText(march5, zone, DateStyle::longStyle, DateStyle::shortStyle), "1:05"}},
        {"interrupted line titled", [] { return interruptedLineText(march5, 65, QStringLiteral("Board call"), zone); },
         "interrupted.lineTitled",
         {"Board call", styledDateText(march5, zone, DateStyle::longStyle, DateStyle::shortStyle), "1:05"}},
        {"side me", [] { return callSideName(CallSide::me); }, "speakers.side.me", {}},
        {"side them", [] { return callSideName(CallSide::them); }, "speakers.side.them", {}},
        {"import decoding", [] { return importRowStageText({AudioImportStage::Decoding{0.425}}); }, "sidebar.importDecoding", {"42"}},
        {"import transcribing", [] { return importRowStageText({AudioImportStage::Transcribing{1.7}}); }, "sidebar.importTranscribing", {"100"}},
        {"import saving", [] { return importRowStageText({AudioImportStage::Saving{}}); }, "sidebar.importSaving", {}},
        {"stage decoding", [] { return importStageName({AudioImportStage::Decoding{0.5}}); }, "import.stageDecoding", {}},
        {"stage transcribing", [] { return importStageName({AudioImportStage::Transcribing{0.5}}); }, "import.stageTranscribing", {}},
        {"stage saving", [] { return importStageName({AudioImportStage::Saving{}}); }, "import.stageSaving", {}},
        {"import folder", [] { return importFailureText(AudioImportError::folderUnreachable); }, "import.error.folder", {}},
        {"import exists shares not writable", [] { return importFailureText(AudioImportError::destinationExists); }, "import.error.notWritable", {}},
        {"import not writable", [] { return importFailureText(AudioImportError::notWritable); }, "import.error.notWritable", {}},
        {"import check", [] { return importFailureText(AudioImportError::verificationFailed); }, "import.error.check", {}},
        {"import disk", [] { return importFailureText(AudioImportError::diskFull); }, "import.error.diskFull", {}},
        {"import rate", [] { return importFailureText(AudioImportError::sampleRateRefused); }, "import.error.sampleRate", {"8", "384"}},
        {"date from name", [] { return importDateSourceText(ImportDate::Source::fileName); }, "import.dateFromName", {}},
        {"date created", [] { return importDateSourceText(ImportDate::Source::created); }, "import.dateCreated", {}},
        {"date modified", [] { return importDateSourceText(ImportDate::Source::modified); }, "import.dateModified", {}},
        {"date by user", [] { return importDateSourceText(ImportDate::Source::user); }, "import.dateNone", {}},
        {"date at import", [] { return importDateSourceText(ImportDate::Source::importTime); }, "import.dateNone", {}},
        {"time left 29 s", [] { return finalTimeLeftText(29); }, "final.timeLeftUnderMinute", {}},
        {"time left 30 s", [] { return finalTimeLeftText(30); }, "final.timeLeft", {"1"}},
        {"time left 89 s", [] { return finalTimeLeftText(89); }, "final.timeLeft", {"1"}},
        {"time left 90 s", [] { return finalTimeLeftText(90); }, "final.timeLeft", {"2"}},
        {"time left not finite", [] { return finalTimeLeftText(std::numeric_limits<double>::infinity()); }, "final.timeLeftUnderMinute", {}},
        {"offer one", [] { return finalOfferText(1); }, "final.offerOne", {}},
        {"offer many", [] { return finalOfferText(4); }, "final.offerMany", {"4"}},
    }; });
    // The live text kept nowhere gives no text at all, not an empty one.
    EXPECT_FALSE(transcriptInJSONText(TranscriptFailure::engineFailed(QStringLiteral("x"))).has_value());
}

// A skipped template is named without its "template:" prefix, while an ID without one, such as
// summary, is shown as it stands. With two names the sentence takes its counted form, which
// expectedText() cannot ask for through a key, so that row builds its expectation with
// localizedCount() as a literal.
TEST(Messages, ModelsServersAndKnowledgeBase)
{
    // One model for each of the four wait texts: this one for the final pass, then extracts, live
    // transcription and speakers. The link and not-moved rows use it as well, and there the
    // expected text says nothing about the model.
    const RemovableModel final{RemovableModel::Final{FinalModel::turbo}};
    // The removal rows use this model to show that a block can need two inputs: inUse gives a
    // sentence chosen by the model, models.removeInUse.extracts, while downloading gives
    // models.removeFailed, the same text as a file that could not be moved.
    const RemovableModel extracts{RemovableModel::Extracts{}};
    const RemovableModel parakeet{RemovableModel::Parakeet{}};
    const RemovableModel speaker{RemovableModel::Speaker{}};
    // Being offline is tested in three forms: as a bare refusal for servers, wrapped in
    // OllamaPullFailure, and as the knowledge base's own Simple::offline. The last borrows the
    // server text, so changing server.failed.offline changes what both places say.
    const NetworkRefusal offline{NetworkPurpose::modelRequest, std::nullopt, NetworkRefusal::Reason::offline};
    // A redirect has a sentence of its own for servers, server.failed.redirected, which the
    // knowledge base uses too. The Ollama builder has none and falls back to ollama.failed.other,
    // although it does tell offline apart.
    const NetworkRefusal redirect{NetworkPurpose::modelRequest, std::nullopt, NetworkRefusal::Reason::redirect};
    using KF = KnowledgeBaseFailure;
    using KS = KnowledgeBaseSync::State;
    // Shown as a day without a time. The expected arguments format it with longDateText() in the
    // same zone, so they change language together with the builder's result.
    const QDateTime since = march5;
    // A status with an explanation takes another key: 503 alone gives server.failed.status, 400
    // with a text gives server.failed.statusMessage with both. The texts inside unreachable,
    // untrusted and badAnswer are not expected in the message. Too large an answer and a failure
    // of unknown type both read as server.failed.answer. A key that is too long and refused plain
    // HTTP use keys outside server.failed. A copy left behind is named by its label, else by the
    // host without port and path, else by the stored string itself when that is no address.
    check([&] { return std::vector<Case>{
        {"templates skipped", [] { return templatesSkippedText({QStringLiteral("template:Risks"), QStringLiteral("summary")}); },
         nullptr, {}, localizedCount("extracts.templatesSkipped", "extracts.templatesSkipped", 2,
                                     {listText({QStringLiteral("Risks"), QStringLiteral("summary")})})},
        {"template skipped", [] { return templatesSkippedText({QStringLiteral("template:Risks")}); },
         "extracts.templatesSkipped", {QStringLiteral("Risks")}},
        {"this computer", [] { return modelPlaceText(std::nullopt); }, "models.place.thisMac", {}},
        {"own server", [] { return modelPlaceText(OffMacPlace::ownServer); }, "models.place.server", {}},
        {"cloud", [] { return modelPlaceText(OffMacPlace::cloud); }, "models.place.cloud", {}},
        {"role live", [] { return modelRoleName(ModelRole::live); }, "models.role.live", {}},
        {"role final", [] { return modelRoleName(ModelRole::final); }, "models.role.final", {}},
        {"role extracts", [] { return modelRoleName(ModelRole::extracts); }, "models.role.extracts", {}},
        {"when live", [] { return modelRoleWhenText(ModelRole::live); }, "models.roleWhen.live", {}},
        {"when final", [] { return modelRoleWhenText(ModelRole::final); }, "models.roleWhen.final", {}},
        {"when extracts", [] { return modelRoleWhenText(ModelRole::extracts); }, "models.roleWhen.extracts", {}},
        {"kind speech", [] { return modelKindName(ModelKind::speech); }, "models.kind.speech", {}},
        {"kind language", [] { return modelKindName(ModelKind::language); }, "models.kind.language", {}},
        {"waits final", [&] { return removeWaitsText(final); }, "models.removeWaits.final", {}},
        {"waits extracts", [&] { return removeWaitsText(extracts); }, "models.removeWaits.extracts", {}},
        {"waits live", [&] { return removeWaitsText(parakeet); }, "models.removeWaits.live", {}},
        {"waits speakers", [&] { return removeWaitsText(speaker); }, "models.removeWaits.speakers", {}},
        {"in use speakers", [&] { return removeInUseText(speaker); }, "models.removeInUse.speakers", {}},
        {"in use live", [&] { return removeInUseText(parakeet); }, "models.removeInUse.live", {}},
        {"removal blocked in use names the model", [&] { return modelRemovalFailureText({ModelRemovalFailure::Blocked{ModelRemovalBlock::inUse}}, extracts); },
         "models.removeInUse.extracts", {}},
        {"removal while downloading", [&] { return modelRemovalFailureText({ModelRemovalFailure::Blocked{ModelRemovalBlock::downloading}}, extracts); },
         "models.removeFailed", {}},
        {"removal of a link", [&] { return modelRemovalFailureText({ModelRemovalFailure::IsLink{}}, final); }, "models.removeIsLink", {}},
        {"removal not moved", [&] { return modelRemovalFailureText({ModelRemovalFailure::NotMoved{}}, final); }, "models.removeFailed", {}},
        {"server with key", [] { return removeServerNote(true); }, "models.removeServerNoteKey", {}},
        {"server without key", [] { return removeServerNote(false); }, "models.removeServerNote", {}},
        {"set aside all", [] { return setAsideText({QStringLiteral("k"), true}); }, "models.setAsideAll", {}},
        {"set aside some", [] { return setAsideText({QStringLiteral("k"), false}); }, "models.setAside", {}},
        {"server offline", [&] { return serverFailureText(offline); }, "server.failed.offline", {}},
        {"server redirect", [&] { return serverFailureText(redirect); }, "server.failed.redirected", {}},
        {"server unreachable", [] { return serverFailureText(ModelServerError::unreachable(QStringLiteral("URLError -1004"))); }, "server.failed.unreachable", {}},
        {"server untrusted", [] { return serverFailureText(ModelServerError::untrusted(QStringLiteral("x"))); }, "server.failed.untrusted", {}},
        {"server status", [] { return serverFailureText(ModelServerError::status(503)); }, "server.failed.status", {"503"}},
        {"server status with its explanation", [] { return serverFailureText(ModelServerError::status(400, QStringLiteral("context too small"))); },
         "server.failed.statusMessage", {"400", "context too small"}},
        {"kb status with its explanation", [] { return knowledgeBaseFailureText({KF::Server{ModelServerError::status(500, QStringLiteral("disk full"))}}); },
         "server.failed.statusMessage", {"500", "disk full"}},
        {"server bad answer", [] { return serverFailureText(ModelServerError::badAnswer(QStringLiteral("x"))); }, "server.failed.answer", {}},
        {"server too large", [] { return serverFailureText(ModelServerError::tooLarge()); }, "server.failed.answer", {}},
        {"server plain http", [] { return serverFailureText(ModelServerError::plainHTTPRefused()); }, "server.plainHTTPRefused", {}},
        {"server unauthorized", [] { return serverFailureText(ModelServerError::unauthorized()); }, "server.failed.unauthorized", {}},
        {"server refused without a key", [] { return serverFailureText(ModelServerError::keyRequired()); }, "server.failed.keyRequired", {}},
        {"kb refused without a key", [] { return knowledgeBaseFailureText({KF::Server{ModelServerError::keyRequired()}}); },
         "server.failed.keyRequired", {}},
        {"server key unreadable", [] { return serverFailureText(ModelServerError::keyUnreadable()); }, "server.failed.keyUnreadable", {}},
        {"server key missing", [] { return serverFailureText(ModelServerError::keyMissing()); }, "server.failed.keyMissing", {}},
        {"server undecodable", [] { return serverFailureText(ModelServerError::undecodable()); }, "server.failed.undecodable", {}},
        {"server bad response", [] { return serverFailureText(ModelServerError::badResponse()); }, "server.failed.badResponse", {}},
        {"server key too long, never sent", [] { return serverFailureText(ModelServerError::keyTooLong()); }, "server.keyTooLong", {}},
        {"server failure variant", [] { return serverFailureText(ModelServerFailure{ModelServerError::status(404)}); }, "server.failed.status", {"404"}},
        {"server unknown failure", [] { return serverFailureText(ModelServerFailure{CancellationError{}}); }, "server.failed.answer", {}},
        {"ollama message", [] { return ollamaFailureText(OllamaPullError{OllamaPullError::Ollama{QStringLiteral("pull model manifest: file does not exist")}}); },
         "ollama.failed.ollama", {"pull model manifest: file does not exist"}},
        {"ollama not finished", [] { return ollamaFailureText(OllamaPullError{OllamaPullError::NotFinished{}}); }, "ollama.failed.notFinished", {}},
        {"ollama stream cut", [] { return ollamaFailureText(OllamaPullFailure{OllamaPullError{OllamaPullError::Cut{}}}); }, "ollama.failed.cut", {}},
        {"ollama status", [] { return ollamaFailureText(OllamaPullFailure{ModelServerError::status(500)}); }, "ollama.failed.status", {"500"}},
        {"ollama unreachable", [] { return ollamaFailureText(ModelServerError::unreachable(QStringLiteral("x"))); }, "ollama.failed.unreachable", {}},
        {"ollama other server error", [] { return ollamaFailureText(ModelServerError::unauthorized()); }, "ollama.failed.other", {}},
        {"ollama offline", [&] { return ollamaFailureText(OllamaPullFailure{offline}); }, "ollama.failed.offline", {}},
        {"ollama redirect", [&] { return ollamaFailureText(OllamaPullFailure{redirect}); }, "ollama.failed.other", {}},
        {"kb server 404", [] { return knowledgeBaseFailureText({KF::Server{ModelServerError::status(404)}}); }, "server.failed.status", {"404"}},
        {"kb indexing with reason", [] { return knowledgeBaseFailureText({KF::Indexing{QStringLiteral("unsupported file")}}); }, "kb.failed.indexingReason", {"unsupported file"}},
        {"kb indexing", [] { return knowledgeBaseFailureText({KF::Indexing{}}); }, "kb.failed.indexing", {}},
        {"kb redirect", [] { return knowledgeBaseFailureText({KF::Simple::redirect}); }, "server.failed.redirected", {}},
        {"kb offline", [] { return knowledgeBaseFailureText({KF::Simple::offline}); }, "server.failed.offline", {}},
        {"kb no base", [] { return knowledgeBaseFailureText({KF::Simple::noBase}); }, "kb.failed.noBase", {}},
        {"kb meeting unreadable", [] { return knowledgeBaseFailureText({KF::Simple::meetingUnreadable}); }, "kb.failed.meetingUnreadable", {}},
        {"kb meeting not writable", [] { return knowledgeBaseFailureText({KF::Simple::meetingNotWritable}); }, "kb.failed.meetingNotWritable", {}},
        {"state in base", [&] { return knowledgeBaseStateText({KS::InBase{since}}, zone); }, "kb.state.inBase", {longDateText(since, zone)}},
        {"state failed", [&] { return knowledgeBaseStateText({KS::Failed{{KF::Simple::noBase}}}, zone); }, "kb.failed.noBase", {}},
        {"copy left with label", [&] { return knowledgeBaseStateText({KS::CopyLeft{QStringLiteral("https://kb.example.com/"), QStringLiteral("Office"), since}}, zone); },
         "kb.state.copyLeft", {"Office", longDateText(since, zone)}},
        {"copy left names the host", [&] { return knowledgeBaseStateText({KS::CopyLeft{QStringLiteral("https://kb.example.com:8086/v1"), std::nullopt, since}}, zone); },
         "kb.state.copyLeft", {"kb.example.com", longDateText(since, zone)}},
        {"copy left at no address", [&] { return knowledgeBaseStateText({KS::CopyLeft{QStringLiteral("not an address"), std::nullopt, since}}, zone); },
         "kb.state.copyLeft", {"not an address", longDateText(since, zone)}},
        {"state sending", [&] { return knowledgeBaseStateText({KS::Simple::sending}, zone); }, "kb.state.sending", {}},
        {"state not current", [&] { return knowledgeBaseStateText({KS::Simple::notCurrent}, zone); }, "kb.state.notCurrent", {}},
    }; });
}

// Zero takes the plural form in these builders: deleteConfirmText(0) and removeTrashText(0, 0)
// both expect the many key. The count often only picks the key and is not shown: removeTrashText()
// passes on the size alone, even for three recordings. partlyRemovedText() passes just the size
// for one recording, but the count and then the size for four, so the two texts number their
// placeholders differently.
TEST(Messages, PrivacySettingsSpeakersAndSpace)
{
    // Four builders get this payload and the recording below in turn, each expecting separate
    // keys. A text that mixed them up would tell the user that something else is leaving the
    // computer than what is really sent.
    const SendRequest::Payload text = SendRequest::TranscriptText{QStringLiteral("summary")};
    // Carries no data of its own here: its type alone must select the recording texts.
    const SendRequest::Payload recording = SendRequest::Recording{};
    using Work = RecordingsModel::Work;
    using AF = MeetingAudio::Failure;
    // Stopped work is joined with ", " in the order given, using the delete.stoppedName keys
    // rather than delete.work; an empty list still gives the sentence, with an empty argument.
    // compressSizeText() passes both sizes on as they come, even when the second is larger, so it
    // neither sorts nor corrects them. WAV and M4A are the same in both languages and so are
    // literals, while removed and missing are translated. A failed verification reads as a failed
    // encoding, and the third field of the failure turns audio.failed.json into its disk-full
    // text.
    check([&] { return std::vector<Case>{
        {"speakers missing", [] { return speakersFailureText(SpeakersModel::Failure::modelMissing); }, "speakers.failed.modelMissing", {}},
        {"speakers audio", [] { return speakersFailureText(SpeakersModel::Failure::unreadableAudio); }, "speakers.failed.audio", {}},
        {"speakers download", [] { return speakersFailureText(SpeakersModel::Failure::download); }, "speakers.failed.download", {}},
        {"silenced recording", [] {
             // Only the model's name is expected in the text. The place, the server's name and its
             // address are needed to make the value, but they must not turn up as arguments.
             return silencedModelText(SilencedModel(QStringLiteral("whisper-1"), OffMacPlace::cloud, QStringLiteral("Cloud"),
                                                    QUrl(QStringLiteral("https://api.example.com")), SendRequest::PayloadKind::recording));
         }, "privacy.silencedRecording", {"whisper-1"}},
        {"silenced text", [] {
             // Same place, server and address as the row above. The payload kind is what must move
             // the text from silencedRecording to silencedText.
             return silencedModelText(SilencedModel(QStringLiteral("gpt"), OffMacPlace::cloud, QStringLiteral("Cloud"),
                                                    QUrl(QStringLiteral("https://api.example.com")), SendRequest::PayloadKind::transcriptText));
         }, "privacy.silencedText", {"gpt"}},
        {"send title text", [&] { return sendTitle(text); }, "send.titleText", {}},
        {"send title recording", [&] { return sendTitle(recording); }, "send.titleRecording", {}},
        {"send mark text", [&] { return sendMarkText(text); }, "send.markText", {}},
        {"send mark recording", [&] { return sendMarkText(recording); }, "send.markRecording", {}},
        {"dont ask text", [&] { return sendDontAskAgainText(text); }, "send.dontAskAgainText", {}},
        {"dont ask recording", [&] { return sendDontAskAgainText(recording); }, "send.dontAskAgainRecording", {}},
        {"confirm text", [&] { return sendConfirmText(text); }, "send.confirmText", {}},
        {"confirm recording", [&] { return sendConfirmText(recording); }, "send.confirmRecording", {}},
        {"direction top", [] { return liveTextDirectionName(LiveTextDirection::newestAtTop); }, "settings.liveText.newestAtTop", {}},
        {"direction bottom", [] { return liveTextDirectionName(LiveTextDirection::newestAtBottom); }, "settings.liveText.newestAtBottom", {}},
        {"delete one", [] { return deleteConfirmText(1); }, "delete.confirmOne", {}},
        {"delete many", [] { return deleteConfirmText(0); }, "delete.confirmMany", {}},
        {"work final", [] { return deletionWorkName(Work::finalPass); }, "delete.work.final", {}},
        {"work compression", [] { return deletionWorkName(Work::compression); }, "delete.work.compression", {}},
        {"stopped work joined with commas", [] { return stoppedWorkText({Work::finalPass, Work::speakers, Work::extracts, Work::compression}); },
         "delete.stoppedWork",
         {localizedText("delete.stoppedName.final") + ", " + localizedText("delete.stoppedName.speakers") + ", " +
          localizedText("delete.stoppedName.extracts") + ", " + localizedText("delete.stoppedName.compression")}},
        {"stopped nothing", [] { return stoppedWorkText({}); }, "delete.stoppedWork", {""}},
        {"not deleted alone", [] { return notDeletedText(QStringLiteral("Weekly"), 0); }, "delete.notDeleted", {"Weekly"}},
        {"trash one", [] { return removeTrashText(1, 19200044); }, "remove.trashOne", {byteCountText(19200044)}},
        {"trash zero", [] { return removeTrashText(0, 0); }, "remove.trashMany", {byteCountText(0)}},
        {"trash three", [] { return removeTrashText(3, 1500000); }, "remove.trashMany", {byteCountText(1500000)}},
        {"remove one", [] { return removeConfirmText(1); }, "remove.confirmOne", {}},
        {"remove many", [] { return removeConfirmText(2); }, "remove.confirmMany", {}},
        {"compress one", [] { return compressTitle(1); }, "compress.titleOne", {}},
        {"compress many", [] { return compressTitle(5); }, "compress.titleMany", {}},
        {"sizes in the given order", [] { return compressSizeText(2, 2000000, 1000); }, "compress.sizeMany", {byteCountText(2000000), byteCountText(1000)}},
        {"sizes one", [] { return compressSizeText(1, 1000, 2000000); }, "compress.sizeOne", {byteCountText(1000), byteCountText(2000000)}},
        {"partly one passes the size", [] { return partlyRemovedText(1, 5000); }, "space.partlyRemovedOne", {byteCountText(5000)}},
        {"partly four passes the count", [] { return partlyRemovedText(4, 5000); }, "space.partlyRemovedMany", {"4", byteCountText(5000)}},
        {"age week", [] { return ageName(RecordingSpace::Age::week); }, "space.age.week", {}},
        {"age three months", [] { return ageName(RecordingSpace::Age::threeMonths); }, "space.age.threeMonths", {}},
        {"format wav", [] { return audioFormatText(RecordingSpace::Audio::wav); }, nullptr, {}, QStringLiteral("WAV")},
        {"format m4a", [] { return audioFormatText(RecordingSpace::Audio::m4a); }, nullptr, {}, QStringLiteral("M4A")},
        {"format removed", [] { return audioFormatText(RecordingSpace::Audio::removed); }, "space.format.removed", {}},
        {"format missing", [] { return audioFormatText(RecordingSpace::Audio::missing); }, "space.format.missing", {}},
        {"audio verification shares encoding", [] { return audioFailureText({AF::Kind::verificationFailed, QStringLiteral("x")}); }, "audio.failed.encoding", {}},
        {"audio encoding", [] { return audioFailureText({AF::Kind::encodingFailed, QStringLiteral("x")}); }, "audio.failed.encoding", {}},
        {"audio json", [] { return audioFailureText({AF::Kind::jsonNotWritten, QStringLiteral("x")}); }, "audio.failed.json", {}},
        {"audio json, disk full", [] { return audioFailureText({AF::Kind::jsonNotWritten, QStringLiteral("x"), true}); }, "audio.failed.jsonDiskFull", {}},
        {"audio trash", [] { return audioFailureText({AF::Kind::trashFailed, QStringLiteral("x")}); }, "audio.failed.trash", {}},
        {"audio meeting changed", [] { return audioFailureText({AF::Kind::meetingChanged, {}}); }, "audio.failed.meetingChanged", {}},
    }; });
}

// For an ended recording the stop reason picks the body: no reason means the user ended it, and
// interrupted shares that plain body, while sleep and failed have their own. In each case the only
// argument is the length as lengthText() gives it, so 600 s reads 10 min and 30 s reads under a
// minute.
TEST(Messages, Notifications)
{
    // Nothing is created at this path; the value only says which meeting the notices are about.
    const MeetingFiles files(QStringLiteral("/home/me/Meetings"), QStringLiteral("2025-03-05_1505"));
    // Without a title the notice must still name the meeting, so the expected argument is built
    // from row.untitledName with the day and time in the given zone.
    const NotifiedMeeting untitled{files, std::nullopt, march5};
    // A title that is present but empty counts as a title and gives a notice with an empty name.
    // Testing for isEmpty() instead of for a missing value would turn this into the untitled form
    // and break its row.
    const NotifiedMeeting emptyTitle{files, QString(), march5};
    using N = MeetingNotification;
    // The untitled row nests one localized text in another. Both parts must be made inside this
    // lambda, after the language switch, or an English name would be expected inside the Polish
    // sentence.
    check([&] { return std::vector<Case>{
        {"untitled names day and time", [&] { return readyNoticeText({N::TranscriptReady{}, untitled}, zone); }, "notify.notice.transcript",
         {localizedFormat("row.untitledName", dayMonthText(march5, zone), timeText(march5, zone))}},
        {"an empty title is a title", [&] { return readyNoticeText({N::TranscriptReady{}, emptyTitle}, zone); }, "notify.notice.transcript", {""}},
        {"ended by the user", [] { return notificationBody(N::RecordingEnded{600, std::nullopt}); }, "notify.recordingEnded.body", {lengthText(600)}},
        {"ended interrupted shares the plain body", [] { return notificationBody(N::RecordingEnded{600, StopReason::interrupted}); },
         "notify.recordingEnded.body", {lengthText(600)}},
        {"ended by sleep", [] { return notificationBody(N::RecordingEnded{4000, StopReason::sleep}); }, "notify.recordingEnded.sleep", {lengthText(4000)}},
        {"ended by failure", [] { return notificationBody(N::RecordingEnded{30, StopReason::failed}); }, "notify.recordingEnded.failed", {lengthText(30)}},
        {"transcript ready", [] { return notificationBody(N::TranscriptReady{}); }, "notify.transcriptReady.body", {}},
    }; });
}

TEST(Messages, ExtractsAndFinalPasses)
{
    // The name and the instruction of a user's own extract. custom() may give nothing, so the
    // assertion below comes before the rows that dereference the result.
    const auto custom = ExtractDefinition::custom(QStringLiteral("Risks"), QStringLiteral("List the risks."));
    ASSERT_TRUE(custom);
    const MeetingFiles files(QStringLiteral("/home/me/Meetings"), QStringLiteral("2025-03-05_1505"));
    // Without a server target the pass runs with the built-in model, and the title names that
    // model: Whisper large-v3-turbo, the same in both languages.
    const FinalPassJob local(files, march5, TranscriptLanguage::pl, FinalModel::turbo, std::nullopt, false);
    // The ID s1 is used again for the model below, which ties the two together. The label Office
    // is what the title shows for the server; the address is not expected in any text.
    const auto server = ModelServer::make(QStringLiteral("s1"), QUrl(QStringLiteral("https://asr.example.com")),
                                          OffMacPlace::cloud, QStringLiteral("Office"), false, 1, false);
    const auto model = ServerModel::make(QStringLiteral("s1"), QStringLiteral("whisper-1"), ModelKind::speech);
    // Both results are dereferenced in the next statement, so the test has to end here if either
    // make() refused its input.
    ASSERT_TRUE(server && model);
    // Names a built-in model and a server target at once. The title must come from the target,
    // "whisper-1 · Office"; if largeV3 showed up there, the user would read the wrong model for a
    // pass done elsewhere.
    const FinalPassJob remote(files, march5, TranscriptLanguage::pl, FinalModel::largeV3, ServerTarget{*model, *server}, false);
    using FK = FinalPassFailure::Kind;
    using N = MeetingNotification;
    // Unlike the untitled meeting in the notification test, this one's title goes into the notice
    // unchanged, as the second argument after the names of the finished extracts.
    const NotifiedMeeting titled{files, QStringLiteral("Weekly"), march5};
    // Summary, tasks and decisions are translated, but a user's own extract keeps its name, so
    // that row is a literal. A list of no names gives an empty text. Final pass failures follow
    // the servers' pattern: 502 alone takes final.failed.status, 500 with an explanation takes
    // final.failed.statusMessage with both. The rows that go through FinalPassFailure::from() also
    // cover the step from a server error to a failure kind, so a wrong mapping there fails here
    // too.
    check([&] { return std::vector<Case>{
        {"summary", [] { return extractName(ExtractDefinition::summary()); }, "extracts.summary", {}},
        {"tasks", [] { return extractName(ExtractDefinition::tasks()); }, "extracts.tasks", {}},
        {"custom keeps its name", [&] { return extractName(*custom); }, nullptr, {}, QStringLiteral("Risks")},
        {"names as a list", [&] { return extractNamesText({ExtractDefinition::summary(), *custom}); }, nullptr, {},
         listText({localizedText("extracts.summary"), QStringLiteral("Risks")})},
        {"no names", [] { return extractNamesText({}); }, nullptr, {}, QString()},
        {"local final pass", [&] { return finalPassTitle(local); }, "final.title", {"Whisper large-v3-turbo"}},
        {"server final pass", [&] { return finalPassTitle(remote); }, "final.title", {QStringLiteral("whisper-1 \u00B7 Office")}},
        {"final status", [] { return finalFailureText({FK::serverStatus, 502}); }, "final.failed.status", {"502"}},
        {"final status with its explanation", [] { return finalFailureText({FK::serverStatus, 500, QStringLiteral("no audio")}); },
         "final.failed.statusMessage", {"500", "no audio"}},
        {"final other", [] { return finalFailureText({FK::other}); }, "final.failed", {}},
        {"final untrusted", [] { return finalFailureText({FK::serverUntrusted}); }, "final.failed.untrusted", {}},
        {"final key refused", [] { return finalFailureText(FinalPassFailure::from(ModelServerError::unauthorized())); }, "final.failed.unauthorized", {}},
        {"final refused without a key", [] { return finalFailureText(FinalPassFailure::from(ModelServerError::keyRequired())); },
         "final.failed.keyRequired", {}},
        {"final unusable", [] { return finalFailureText({FK::serverUnusable}); }, "final.failed.unusable", {}},
        {"final undecodable", [] { return finalFailureText({FK::serverUndecodable}); }, "final.failed.undecodable", {}},
        {"final bad response", [] { return finalFailureText({FK::serverBadResponse}); }, "final.failed.badResponse", {}},
        {"final key too long, never sent", [] { return finalFailureText(FinalPassFailure::from(ModelServerError::keyTooLong())); },
         "final.failed.keyTooLong", {}},
        {"final exists", [] { return finalFailureText({FK::transcriptExists}); }, "final.failed.exists", {}},
        {"extracts notice", [&] { return readyNoticeText({N::ExtractsReady{{ExtractDefinition::summary(), ExtractDefinition::tasks()}}, titled}, zone); },
         "notify.notice.extracts", {extractNamesText({ExtractDefinition::summary(), ExtractDefinition::tasks()}), "Weekly"}},
        {"extracts body", [] { return notificationBody(N::ExtractsReady{{ExtractDefinition::decisions()}}); },
         "notify.extractsReady.body", {localizedText("extracts.decisions")}},
    }; });
}

// Where one sentence fits both, extracts reuse the final pass's: plain HTTP, untrusted, a
// required, unreadable or too long key, and an unusable server expect final.failed keys. The other
// server kinds expect wording about extracts. Anyone who edits one of the shared texts should read
// it with both uses in mind.
TEST(Messages, ExtractsPassesAndTheBuiltInModel)
{
    using F = ExtractsFailure;
    using K = F::Kind;
    using PK = FinalPassFailure::Kind;
    // Used in the progress rows because its name is the same in both languages, so the expected
    // argument can be written as "Risks". The row for tasks has to look its name up with
    // localizedText() instead.
    const auto custom = ExtractDefinition::custom(QStringLiteral("Risks"), QStringLiteral("List the risks."));
    ASSERT_TRUE(custom);
    const MeetingFiles files(QStringLiteral("/home/me/Meetings"), QStringLiteral("2025-03-05_1505"));
    // The label Office appears again in the expected title "llama3 · Office", which puts the
    // model's name before the server's.
    const auto server = ModelServer::make(QStringLiteral("s1"), QUrl(QStringLiteral("https://llm.example.com")),
                                          OffMacPlace::cloud, QStringLiteral("Office"), false, 1, false);
    const auto model = ServerModel::make(QStringLiteral("s1"), QStringLiteral("llama3"), ModelKind::language);
    // The table below dereferences both, so a refused input must end the test before that.
    ASSERT_TRUE(server && model);
    // The jobs differ only in the chosen model, so a difference between their titles can come from
    // nothing else. The built-in extracts model is expected under its translated name,
    // whisperTurbo under its literal one, and a server's model together with the server.
    const auto jobWith = [&](ChosenModel chosen) {
        return ExtractsJob(files, TranscriptLanguage::pl, std::nullopt, {ExtractDefinition::summary()}, chosen, 60);
    };
    // Returns a builder and not a finished text, because the text must be made when check() calls
    // it, after the language switch. The failure is captured by value, as the parameter is gone by
    // then. Rows may pass a bare Kind, which converts to a failure at the call.
    const auto failed = [](F f) { return [f] { return extractsFailureText(f); }; };
    // The flag separates choosing from editing: changedOutside gives
    // extracts.standingChangedOutside when it is true and extracts.changedOutside when it is
    // false. The kind other becomes extracts.notSaved, and fileExists, which has no text of its
    // own for saving, falls back to the sentence the pass uses.
    const auto refused = [](F f, bool choosing) {
        return [f, choosing] { return extractsSaveFailureText(RefusedChange{QStringLiteral("summary"), f, choosing, std::nullopt}); };
    };
    // Wraps a download failure in the same delayed form. Each of the seven failure types has its
    // own key here, and only the status passes an argument on.
    const auto download = [](ModelDownloadFailure f) { return [f] { return extractsDownloadFailureText(f); }; };
    // The 2 and 3 are the extract's place and the total in the pass. A step has numbers of its
    // own, so Part{2, 3} in a row below repeats the same digits with another meaning.
    const auto progress = [](ExtractDefinition d, std::optional<ExtractWriter::Step> step) {
        return [d, step] { return extractsProgressText({d, 2, 3, step}); };
    };
    // Server kinds without a sentence of their own end in extracts.failed.unreachable: other, and
    // transcriptExists, which belongs to the final pass. A bad server answer reads like an
    // unreadable reply from a model. In the progress rows Part{1, 1} adds nothing, since one part
    // of one tells the reader nothing; Part{2, 3} and combining add " · " and a second text. Those
    // two join separately translated texts, so no single key can describe them and they are
    // literals.
    check([&] { return std::vector<Case>{
        {"segment too long", failed(F::segmentTooLong(7)), "extracts.failed.segmentTooLong", {"7"}},
        {"does not load", failed(F::modelCannotRun(ModelCannotRun::doesNotLoad)), "extracts.failed.cannotRun.doesNotLoad", {}},
        {"no template", failed(F::modelCannotRun(ModelCannotRun::noChatTemplate)), "extracts.failed.cannotRun.noTemplate", {}},
        {"template not supported", failed(F::modelCannotRun(ModelCannotRun::chatTemplateNotSupported)), "extracts.failed.cannotRun.templateNotSupported", {}},
        {"server status", failed(F::server({PK::serverStatus, 503})), "extracts.failed.status", {"503"}},
        {"server status with its explanation", failed(F::server({PK::serverStatus, 400, QStringLiteral("request (12850 tokens) exceeds the available context size (4096 tokens)")})),
         "extracts.failed.statusMessage", {"400", "request (12850 tokens) exceeds the available context size (4096 tokens)"}},
        {"offline", failed(F::server({PK::offline})), "extracts.failed.offline", {}},
        {"redirected", failed(F::server({PK::redirected})), "extracts.failed.redirected", {}},
        {"plain http shares the final pass's", failed(F::server({PK::plainHTTPRefused})), "final.failed.plainHTTPRefused", {}},
        {"untrusted shares the final pass's", failed(F::server({PK::serverUntrusted})), "final.failed.untrusted", {}},
        {"unauthorized", failed(F::server({PK::serverUnauthorized})), "extracts.failed.unauthorized", {}},
        {"refused without a key", failed(F::server(FinalPassFailure::from(ModelServerError::keyRequired()))), "final.failed.keyRequired", {}},
        {"key unreadable", failed(F::server({PK::keyUnreadable})), "final.failed.keyUnreadable", {}},
        {"key missing", failed(F::server({PK::keyMissing})), "extracts.failed.key", {}},
        {"too large", failed(F::server({PK::serverTooLarge})), "extracts.failed.tooLarge", {}},
        {"server answer reads as an unreadable reply", failed(F::server({PK::serverAnswer})), "extracts.failed.unreadable", {}},
        {"removed", failed(F::server({PK::serverRemoved})), "extracts.failed.removed", {}},
        {"unusable", failed(F::server({PK::serverUnusable})), "final.failed.unusable", {}},
        {"undecodable", failed(F::server({PK::serverUndecodable})), "extracts.failed.undecodable", {}},
        {"bad response", failed(F::server({PK::serverBadResponse})), "extracts.failed.badResponse", {}},
        {"key too long shares the final pass's", failed(F::server(FinalPassFailure::from(ModelServerError::keyTooLong()))),
         "final.failed.keyTooLong", {}},
        {"server other", failed(F::server({PK::other})), "extracts.failed.unreachable", {}},
        {"server unreachable", failed(F::server({PK::serverUnreachable})), "extracts.failed.unreachable", {}},
        {"server transcript exists", failed(F::server({PK::transcriptExists})), "extracts.failed.unreachable", {}},
        {"empty", failed(K::emptyReply), "extracts.failed.empty", {}},
        {"unreadable reply", failed(K::unreadableReply), "extracts.failed.unreadable", {}},
        {"no transcript", failed(K::noTranscript), "extracts.failed.noTranscript", {}},
        {"not writable", failed(K::notWritable), "extracts.failed.notWritable", {}},
        {"not readable", failed(K::notReadable), "extracts.notReadable", {}},
        {"cut off", failed(K::answerCutOff), "extracts.failed.cutOff", {}},
        {"instruction too long", failed(K::instructionTooLong), "extracts.failed.instructionTooLong", {}},
        {"hand edit not recorded", failed(K::handEditNotRecorded), "extracts.failed.handEditNotRecorded", {}},
        {"not put back", failed(K::fileNotPutBack), "extracts.failed.fileNotPutBack", {}},
        {"changed outside", failed(K::changedOutside), "extracts.failed.changedOutside", {}},
        {"file exists", failed(K::fileExists), "extracts.failed.fileExists", {}},
        {"file unreadable", failed(K::fileUnreadable), "extracts.failed.fileUnreadable", {}},
        {"name taken", failed(K::nameTaken), "extracts.failed.nameTaken", {}},
        {"not found", failed(K::notFound), "extracts.failed.notFound", {}},
        {"read only", failed(K::readOnly), "extracts.unreadable", {}},
        {"model broken", failed(K::modelBroken), "extracts.failed.modelBroken", {}},
        {"prompt too long", failed(K::promptTooLong), "extracts.failed.promptTooLong", {}},
        {"other", failed(K::other), "extracts.failed.other", {}},
        {"not saved", refused(K::other, false), "extracts.notSaved", {}},
        {"standing changed outside", refused(K::changedOutside, true), "extracts.standingChangedOutside", {}},
        {"edit changed outside", refused(K::changedOutside, false), "extracts.changedOutside", {}},
        {"refusal as the pass says it", refused(K::fileExists, false), "extracts.failed.fileExists", {}},
        {"download status", download({ModelDownloadFailure::Status{404}}), "models.extractsDownload.status", {"404"}},
        {"download connection", download({ModelDownloadFailure::NoConnection{}}), "models.extractsDownload.noConnection", {}},
        {"download differs", download({ModelDownloadFailure::FileDiffers{}}), "models.extractsDownload.fileDiffers", {}},
        {"download not complete", download({ModelDownloadFailure::NotComplete{}}), "models.extractsDownload.notComplete", {}},
        {"download disk", download({ModelDownloadFailure::Disk{}}), "models.extractsDownload.disk", {}},
        {"download not removed", download({ModelDownloadFailure::NotRemoved{}}), "models.extractsDownload.notRemoved", {}},
        {"download other", download({ModelDownloadFailure::Other{}}), "models.extractsDownload.other", {}},
        {"built-in title", [&] { return extractsPassTitle(jobWith({BuiltInModel::extractsDefault})); }, "extracts.passTitle",
         {localizedText("models.extractsDefault")}},
        {"other built-in by its literal name", [&] { return extractsPassTitle(jobWith({BuiltInModel::whisperTurbo})); },
         "extracts.passTitle", {"Whisper large-v3-turbo"}},
        {"server title", [&] { return extractsPassTitle(jobWith({ServerTarget{*model, *server}})); }, "extracts.passTitle",
         {QStringLiteral("llama3 \u00B7 Office")}},
        {"progress", progress(ExtractDefinition::tasks(), std::nullopt), "extracts.progress", {localizedText("extracts.tasks"), "2", "3"}},
        {"one part adds nothing", progress(*custom, ExtractWriter::Step{ExtractWriter::Step::Part{1, 1}}), "extracts.progress", {"Risks", "2", "3"}},
        {"part 2 of 3", progress(*custom, ExtractWriter::Step{ExtractWriter::Step::Part{2, 3}}), nullptr, {},
         localizedFormat("extracts.progress", QStringList{"Risks", "2", "3"}) + QStringLiteral(" \u00B7 ") +
             localizedFormat("extracts.part", QStringList{"2", "3"})},
        {"combining", progress(*custom, ExtractWriter::Step{ExtractWriter::Step::Combining{}}), nullptr, {},
         localizedFormat("extracts.progress", QStringList{"Risks", "2", "3"}) + QStringLiteral(" \u00B7 ") +
             localizedText("extracts.combining")},
    }; });
}

// Texts whose words follow a number or a length, read as a person reads them: one, a few
// and many in both languages.
TEST(Messages, WordsFollowTheNumberInBothLanguages)
{
    // Takes the whole way a real warning takes, from a model and a request to SendWarning and its
    // text. The seconds come out in the form lengthText() gives: 30 reads under a minute, 300
    // reads 5 min and 3900 reads 1 h 05 min.
    const auto sendText = [](double seconds) {
        const auto model = OffMacModel::make(QStringLiteral("llama3"), OffMacPlace::ownServer, QStringLiteral("Office"),
                                             QUrl(QStringLiteral("http://10.0.0.2:8080")));
        // The payload's text lands in the sentence as given, which is why Summary stays English in
        // the Polish rows.
        const auto request = SendRequest::make(*model, SendRequest::TranscriptText{QStringLiteral("Summary")}, seconds);
        return sendWhatText(SendWarning(*request));
    };
    // No separate count is handed over, so the form of the noun has to follow from the number in
    // the argument itself.
    const auto checkWorks = [](qint64 listed) { return localizedFormat(QStringLiteral("models.checkWorks"), plainNumber(listed)); };
    // Hides the Case at the top of the file. Rows here hold complete sentences instead of keys: a
    // comparison by key would pass even if the grammar of the text behind it were wrong.
    struct Case {
        const char* what;
        // Some rows capture the two helpers above by reference, which a function pointer could not
        // hold.
        std::function<QString()> build;
        const char* en;
        const char* pl;
    };
    // Polish uses one form for 1, another for numbers ending in 2 to 4 except 12 to 14, and a
    // third for the rest: 1 model, 2 modele, 5 modeli, 0 modeli. The row with 22 expects modele,
    // which a rule that only knew 2, 3 and 4 would miss. English tells 1 from everything else,
    // zero included. The interrupted rows do not show their number, so 2 and 5 expect the same
    // sentence; they make sure that both plural forms are filled in.
    const Case cases[] = {
        {"why, 1", [] { return interruptedWhyText(1); },
         "A recording was interrupted before it could be saved, for example because Vesmar quit unexpectedly.",
         "Nagranie zostało przerwane, zanim udało się je zapisać, na przykład z powodu nieoczekiwanego zamknięcia programu Vesmar."},
        {"why, 2", [] { return interruptedWhyText(2); },
         "These recordings were interrupted before they could be saved, for example because Vesmar quit unexpectedly.",
         "Te nagrania zostały przerwane, zanim udało się je zapisać, na przykład z powodu nieoczekiwanego zamknięcia programu Vesmar."},
        {"why, 5", [] { return interruptedWhyText(5); },
         "These recordings were interrupted before they could be saved, for example because Vesmar quit unexpectedly.",
         "Te nagrania zostały przerwane, zanim udało się je zapisać, na przykład z powodu nieoczekiwanego zamknięcia programu Vesmar."},
        {"offer, 1", [] { return interruptedOfferText(1); },
         "Vesmar can finish it now: the audio recorded so far will be saved as a meeting.",
         "Vesmar może je teraz dokończyć: dotychczas nagrany dźwięk zostanie zapisany jako spotkanie."},
        {"offer, 2", [] { return interruptedOfferText(2); },
         "Vesmar can finish them now: the audio recorded so far in each will be saved as a meeting of its own.",
         "Vesmar może je teraz dokończyć: dotychczas nagrany dźwięk każdego z nich zostanie zapisany jako osobne spotkanie."},
        {"offer, 5", [] { return interruptedOfferText(5); },
         "Vesmar can finish them now: the audio recorded so far in each will be saved as a meeting of its own.",
         "Vesmar może je teraz dokończyć: dotychczas nagrany dźwięk każdego z nich zostanie zapisany jako osobne spotkanie."},
        {"finish, 1", [] { return interruptedFinishText(1); }, "Finish Recording", "Dokończ nagranie"},
        {"finish, 2", [] { return interruptedFinishText(2); }, "Finish Recordings", "Dokończ nagrania"},
        {"finish, 5", [] { return interruptedFinishText(5); }, "Finish Recordings", "Dokończ nagrania"},
        {"server lists 1", [&] { return checkWorks(1); }, "The server works and lists 1 model.",
         "Serwer działa i udostępnia 1 model."},
        {"server lists 2", [&] { return checkWorks(2); }, "The server works and lists 2 models.",
         "Serwer działa i udostępnia 2 modele."},
        {"server lists 5", [&] { return checkWorks(5); }, "The server works and lists 5 models.",
         "Serwer działa i udostępnia 5 modeli."},
        {"server lists 22", [&] { return checkWorks(22); }, "The server works and lists 22 models.",
         "Serwer działa i udostępnia 22 modele."},
        {"server lists none", [&] { return checkWorks(0); }, "The server works and lists 0 models.",
         "Serwer działa i udostępnia 0 modeli."},
        {"send, under a minute", [&] { return sendText(30); },
         "The transcript of a meeting (under a minute) leaves this computer to write Summary.",
         "Transkrypcja spotkania (poniżej minuty) opuści ten komputer, aby powstały: Summary."},
        {"send, minutes", [&] { return sendText(300); },
         "The transcript of a meeting (5 min) leaves this computer to write Summary.",
         "Transkrypcja spotkania (5 min) opuści ten komputer, aby powstały: Summary."},
        {"send, hours", [&] { return sendText(3900); },
         "The transcript of a meeting (1 h 05 min) leaves this computer to write Summary.",
         "Transkrypcja spotkania (1 godz. 05 min) opuści ten komputer, aby powstały: Summary."},
        {"playback while recording", [] { return localizedText(QStringLiteral("player.recordingRuns")); },
         "Playback is unavailable while recording.", "Odtwarzanie jest niedostępne podczas nagrywania."},
        {"built-in model inside a sentence", [] { return chosenModelNameInSentence({BuiltInModel::extractsDefault}); },
         "the built-in model", "model wbudowany"},
        {"other models keep their names", [] { return chosenModelNameInSentence({BuiltInModel::whisperTurbo}); },
         "Whisper large-v3-turbo", "Whisper large-v3-turbo"},
    };
    // Unlike in check(), the table is made only once, as each row carries both languages; just the
    // builders run again after each switch.
    for (const auto language : {InterfaceLanguage::en, InterfaceLanguage::pl}) {
        switchInterfaceLanguage(language);
        for (const Case& c : cases)
            EXPECT_EQ(c.build(), QString::fromUtf8(language == InterfaceLanguage::en ? c.en : c.pl))
                << c.what << " in " << rawValue(language).toStdString();
    }
    switchInterfaceLanguage(InterfaceLanguage::en);
}

TEST(Messages, JoinsAndLanguageNames)
{
    // Set here although the other tests restore English, so the first comparison does not depend
    // on which test ran before.
    switchInterfaceLanguage(InterfaceLanguage::en);
    // The number counts further meetings beyond the named one. Two adds "and 2 more" after the
    // sentence; with zero, tested in the privacy table above, nothing is added.
    EXPECT_EQ(notDeletedText(QStringLiteral("Weekly"), 2), QStringLiteral("Weekly was not deleted. and 2 more"));
    EXPECT_EQ(spaceFailureText(QStringLiteral("Weekly"), 1), QStringLiteral("Weekly could not be changed. and 1 more"));
    // The name in brackets is written in the language that is on, not in the language it names:
    // Polish is called "Polish" here, and further down English is called "angielski".
    EXPECT_EQ(interfaceLanguageName(InterfaceLanguage::pl), QStringLiteral("System (Polish)"));
    // A date with a short month and a year, a third form next to dayMonthText(), which drops the
    // year, and longDateText(), which spells the month out.
    EXPECT_EQ(voiceSavedText(march5, zone), QStringLiteral("Saved on Mar 5, 2025"));

    switchInterfaceLanguage(InterfaceLanguage::pl);
    EXPECT_EQ(notDeletedText(QStringLiteral("Weekly"), 5), QStringLiteral("Nie usunięto: Weekly. i 5 innych"));
    EXPECT_EQ(interfaceLanguageName(InterfaceLanguage::en), QStringLiteral("Systemowy (angielski)"));
    EXPECT_EQ(voiceSavedText(march5, zone), QStringLiteral("Zapisano 5 mar 2025"));
    // Noun and verb both change with the number: three takes "nagrania zostały", five takes
    // "nagrań zostało". A text that varied only the noun would fail one of these two lines.
    EXPECT_EQ(interruptedTitle(3), QStringLiteral("3 nagrania zostały przerwane"));
    EXPECT_EQ(interruptedTitle(5), QStringLiteral("5 nagrań zostało przerwanych"));
    switchInterfaceLanguage(InterfaceLanguage::en);
}

// A removal that stopped part way names what went to the Trash (the bytes it is given), and
// a compression that found no room says so.
TEST(Messages, PartialRemovalsAndFullDisksInBothLanguages)
{
    using AF = MeetingAudio::Failure;
    // The last field says that the disk is full, and it must win over the general encoding text.
    // The technical detail in the middle is not expected in what the reader sees.
    const AF diskFull{AF::Kind::encodingFailed, QStringLiteral("AudioDecodingError FFmpeg -28"), true};
    struct Case {
        InterfaceLanguage language;
        // one and many keep %1 open for the size, while full is complete as it stands. The 2 in
        // many is written out, so that text fits only the call with two recordings below.
        QString one, many, full;
    };
    const Case cases[] = {
        {InterfaceLanguage::en, QStringLiteral("The recording was removed only in part; %1 went to the Trash."),
         QStringLiteral("2 recordings were removed only in part; %1 went to the Trash."),
         QStringLiteral("Compressing the recording failed: there is not enough free space on the disk. The original was kept.")},
        {InterfaceLanguage::pl, QStringLiteral("Nagranie usunięto tylko częściowo; do kosza trafiło %1."),
         QStringLiteral("2 nagrania usunięto tylko częściowo; do kosza trafiło %1."),
         QStringLiteral("Kompresja nagrania nie powiodła się: na dysku brakuje wolnego miejsca. Oryginał został zachowany.")},
    };
    for (const Case& c : cases) {
        switchInterfaceLanguage(c.language);
        // The size is filled in here and not in the table because byteCountText() follows the
        // language just switched to: 3.8 MB in English, 3,8 MB in Polish.
        EXPECT_EQ(partlyRemovedText(1, 3800000), c.one.arg(byteCountText(3800000)));
        EXPECT_EQ(partlyRemovedText(2, 3800000), c.many.arg(byteCountText(3800000)));
        EXPECT_EQ(audioFailureText(diskFull), c.full);
        // The same kind of failure without the disk-full flag keeps the general text, which shows
        // that the flag and not the kind makes the difference.
        EXPECT_EQ(audioFailureText({AF::Kind::encodingFailed, QStringLiteral("x")}), localizedText("audio.failed.encoding"));
    }
    switchInterfaceLanguage(InterfaceLanguage::en);
}

// A sentence of a key: the number that picks its form and arguments of its own.
struct Sentence {
    const char* key;
    qint64 count; // 0: no number picks the form
    // In placeholder order. The first test below puts the meeting's name in front of these; the
    // second fills the empty string among them with a path.
    QStringList arguments;
};

QString formed(const Sentence& sentence, const QStringList& arguments)
{
    const QString key = QString::fromLatin1(sentence.key);
    // Zero or less takes the plain path, so this helper cannot ask for the form a text uses for
    // zero things. With a count, the same key is given for both key parameters, and the number
    // alone decides the form.
    return sentence.count > 0 ? localizedCount(key, key, sentence.count, arguments) : localizedFormat(key, arguments);
}

// A meeting without a title is named by its noun and time ("Meeting Jan 5, 15:05"): a sentence
// that puts the name in does not say the noun again, in any of its case endings.
TEST(Messages, AnUntitledMeetingsNameSaysItsNounOnce)
{
    // The arguments after the name.
    const Sentence sentences[] = {
        {"delete.notDeleted", 0, {}},
        {"delete.partly", 1, {QStringLiteral("~/Vesmar"), QStringLiteral("a.json")}},
        {"delete.partly", 2, {QStringLiteral("~/Vesmar"), QStringLiteral("a.json, a.wav")}},
        {"delete.noneMoved", 1, {QStringLiteral("~/Vesmar"), QStringLiteral("a.json")}},
        {"delete.noneMoved", 2, {QStringLiteral("~/Vesmar"), QStringLiteral("a.json, a.wav")}},
        {"delete.titleOne", 0, {}},
        {"remove.titleOne", 0, {}},
        {"kb.dropTitle", 0, {}},
        {"notify.notice.transcript", 0, {}},
        {"space.compressing", 0, {QStringLiteral("40")}},
        {"space.failed", 0, {}},
        {"space.select", 0, {}},
    };
    for (const auto language : {InterfaceLanguage::en, InterfaceLanguage::pl}) {
        switchInterfaceLanguage(language);
        // Made after the switch, since the noun and the order of the date belong to the language.
        // Without a title the name is built from the noun and the time.
        const QString name = meetingName(std::nullopt, march5, zone);
        // The noun without its last letter: "Spotkanie", "spotkania" and "spotkaniu" share it.
        const QString noun = name.section(QLatin1Char(' '), 0, 0).chopped(1);
        // Protects the count below. A very short piece would also turn up inside other words, and
        // an empty one is counted at every position. English leaves "Meetin" and Polish
        // "Spotkani", both well above the limit.
        ASSERT_GE(noun.size(), 4) << name.toStdString();
        for (const Sentence& sentence : sentences) {
            // The name goes first because it is the first placeholder in each of the sentences
            // listed.
            const QString text = formed(sentence, QStringList{name} + sentence.arguments);
            // A key without a text would come back as itself; this line reports that directly,
            // before the count below could fail for a less obvious reason.
            EXPECT_NE(text.toStdString(), sentence.key);
            // Exactly one: none would mean the name was not put in, two that the sentence says the
            // noun as well. Case is ignored because inside a sentence the noun may start with a
            // small letter.
            EXPECT_EQ(text.count(noun, Qt::CaseInsensitive), 1) << text.toStdString();
        }
    }
    switchInterfaceLanguage(InterfaceLanguage::en);
}

// Each sentence that names a folder may wrap before or after its path, and inside it only
// between its folders, right after a slash: never at a space or a hyphen inside a folder's
// name, in both languages, and the path reads as it is.
TEST(Messages, APathInASentenceBreaksOnlyBetweenItsFolders)
{
    // The arguments, the path's place empty.
    const Sentence sentences[] = {
        {"files.savedIn", 0, {QString()}},
        {"delete.partly", 1, {QStringLiteral("Budget review"), QString(), QStringLiteral("a.json")}},
        {"delete.partly", 2, {QStringLiteral("Budget review"), QString(), QStringLiteral("a.json, a.wav")}},
        {"delete.noneMoved", 1, {QStringLiteral("Budget review"), QString(), QStringLiteral("a.json")}},
        {"delete.noneMoved", 2, {QStringLiteral("Budget review"), QString(), QStringLiteral("a.json, a.wav")}},
        {"settings.meetingsFolder.stayIn", 0, {QString()}},
        {"space.summary", 0, {QString(), QStringLiteral("3"), QStringLiteral("1 MB"), QStringLiteral("2 kB")}},
    };
    // Each path adds a difficulty: the first is plain, the second has a space and hyphens inside
    // its folder names, the third starts with a slash and has a letter outside ASCII, and the
    // fourth has long names with a hyphen between two spaces.
    const QString paths[] = {QStringLiteral("~/Documents/Vesmar"), QStringLiteral("~/Team notes/2026-01 calls"),
                             QStringLiteral("/media/anna/Archiwum/Spotkania zespołu"),
                             QStringLiteral("~/Documents/Meetings of the quarterly planning group/2026 - Q1")};
    for (const auto language : {InterfaceLanguage::en, InterfaceLanguage::pl}) {
        switchInterfaceLanguage(language);
        for (const Sentence& sentence : sentences)
            for (const QString& path : paths) {
                // Adds the sentence, the path and the language to each failure reported in this
                // loop body, including those whose own message says only a position.
                SCOPED_TRACE(std::string(sentence.key) + " " + path.toStdString() + " in " + rawValue(language).toStdString());
                // The path as the interface shows it, which may hold characters the eye cannot
                // see. The last check of the loop names those it accepts: the word joiner U+2060,
                // the zero width space U+200B and the no-break space U+00A0.
                const QString shown = pathText(path);
                // A fresh copy for each path, because the next line overwrites the empty place
                // that the following path needs again.
                QStringList arguments = sentence.arguments;
                // Finds the path's place by its empty string: index 0 for files.savedIn, 1 for
                // delete.partly. A new row must have such a place, as replace() needs a valid
                // index, and no empty argument may stand before it.
                arguments.replace(arguments.indexOf(QString()), shown);
                const QString text = formed(sentence, arguments);
                // Breaks are looked for in the whole sentence and not in the path alone, since the
                // characters next to the path also affect where a line may break. This offset
                // turns sentence positions back into path positions.
                const qsizetype at = text.indexOf(shown);
                // The loop below counts from this offset, so a path that is missing from the text
                // must end the test here.
                ASSERT_GE(at, 0) << text.toStdString();
                // Qt's layout breaks at every plain space, whatever follows it.
                EXPECT_FALSE(shown.contains(u' ')) << "a line may break at a space in " << text.toStdString();
                // Applies the Unicode rules for line breaks. The check for plain spaces above is
                // separate because these rules can forbid a break at a space, for example before
                // some characters, where Qt's layout would still make one.
                QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
                QList<qsizetype> between;
                // Begins after the path's first character and stops before its end, so breaks
                // directly before and after the path are allowed and not looked at.
                for (qsizetype inside = at + 1; inside < at + shown.size(); ++inside) {
                    breaks.setPosition(inside);
                    // For each break the number of slashes in front of it is kept: in
                    // ~/Documents/Vesmar a break after the first slash gives 1 and one after the
                    // second gives 2.
                    if (breaks.isAtBoundary())
                        between.append(QStringView(shown).first(inside - at).count(u'/'));
                    else
                        continue;
                    // A zero width space may stand between the slash and the break. It is taken
                    // out so that the test looks at the last visible character before the break.
                    const QString before = QStringView(shown).first(inside - at).toString().remove(QChar(0x200B));
                    // Reports the exact place of a wrong break, for example after a hyphen in a
                    // date, where comparing the two lists later would show only numbers.
                    EXPECT_TRUE(before.endsWith(u'/')) << "a line may break at " << (inside - at) << " in "
                                                       << text.toStdString();
                }
                // Each slash inside the path, none at its end, lets the line break once after it.
                QList<qsizetype> slashes;
                // Builds 1, 2, 3 and so on, one entry for each slash that has something after it;
                // a slash at the very start counts too. The bound i + 1 < size() leaves out a
                // slash at the end, and it also holds for an empty path.
                for (qsizetype i = 0; i + 1 < path.size(); ++i)
                    if (path.at(i) == u'/')
                        slashes.append(slashes.size() + 1);
                // Equal lists prove three things at once: no slash lacks its break, none has two,
                // since that would repeat a number, and there are no further breaks.
                EXPECT_EQ(between, slashes) << text.toStdString();
                // With the invisible characters removed and no-break spaces turned back into plain
                // ones, the original path must remain, so nothing the reader can see was added,
                // lost or changed.
                EXPECT_EQ(QString(shown).remove(QChar(0x2060)).remove(QChar(0x200B)).replace(QChar(0x00A0), u' '), path);
            }
    }
    switchInterfaceLanguage(InterfaceLanguage::en);
}

// The knowledge base's notice names the store and the base in quotes, as the other questions
// name what they ask about; in Polish neither name has to take a case ending.
TEST(Messages, TheKnowledgeBaseNoticeQuotesItsNames)
{
    // The quote marks differ by language: English opens with a raised mark, Polish with a low one.
    // Plain straight quotes in a translation would fail.
    const std::pair<InterfaceLanguage, QString> cases[] = {
        {InterfaceLanguage::en, QStringLiteral("The store “Meetings” in the knowledge base “Test base”.")},
        {InterfaceLanguage::pl, QStringLiteral("Magazyn „Meetings” w bazie wiedzy „Baza testowa”.")},
    };
    for (const auto& [language, expected] : cases) {
        switchInterfaceLanguage(language);
        // Only the base's name changes with the language; the store is called Meetings in both,
        // which shows that names are inserted as they are and not translated.
        const QString base = language == InterfaceLanguage::pl ? QStringLiteral("Baza testowa") : QStringLiteral("Test base");
        // Both sides are compared as UTF-8 strings, which gtest prints as text, so a wrong quote
        // mark can be read straight from the failure.
        EXPECT_EQ(localizedFormat("kb.noticeWhere", QStringLiteral("Meetings"), base).toStdString(), expected.toStdString());
    }
    switchInterfaceLanguage(InterfaceLanguage::en);
}

} // namespace
} // namespace vesmar
