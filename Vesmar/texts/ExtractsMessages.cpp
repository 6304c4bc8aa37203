/*
 * Turns the failures, progress values and model choices of extracts passes into interface text by
 * choosing a text key and filling in numbers and names. A refused save first gets its own wording
 * and otherwise goes to the general failure text, which in turn hands server failures to a helper
 * of their own. Model names are built in one place, so the pass title and the in-sentence form
 * agree with it. Nothing is kept between calls. A kind without its own text ends in a general one,
 * so the reader does not get an empty message.
 */
#include "texts/ExtractsMessages.h"

#include "texts/RecordingMessages.h"
#include "texts/Texts.h"

namespace vesmar {

namespace {

// For keys whose text takes no arguments. The key is read as Latin-1, so it must stay plain ASCII
// to match its entry.
QString keyText(const char* key)
{
    return localizedText(QString::fromLatin1(key));
}

// Shared by model names and progress texts, so both join their pieces alike.
const QString separator = QStringLiteral(" \u00B7 ");

// The switch has no default on purpose of coverage: a compiler that warns about unhandled enum
// values can then point at a new kind. Until it gets a case, such a kind shows the unreachable
// text.
QString serverFailureText(const FinalPassFailure& failure)
{
    using Kind = FinalPassFailure::Kind;
    switch (failure.kind) {
    case Kind::serverStatus:
        // The server's own words are added only when there are some. Status 503 with "busy" fills
        // both places of the longer text; with an empty message the shorter text shows 503 alone,
        // leaving no gap.
        if (!failure.serverMessage.isEmpty())
            return localizedFormat(QStringLiteral("extracts.failed.statusMessage"), plainNumber(failure.status),
                                   failure.serverMessage);
        return localizedFormat(QStringLiteral("extracts.failed.status"), plainNumber(failure.status));
    case Kind::offline: return keyText("extracts.failed.offline");
    case Kind::redirected: return keyText("extracts.failed.redirected");
    case Kind::plainHTTPRefused: return keyText("final.failed.plainHTTPRefused");
    case Kind::serverUntrusted: return keyText("final.failed.untrusted");
    case Kind::serverUnauthorized: return keyText("extracts.failed.unauthorized");
    case Kind::keyRequired: return keyText("final.failed.keyRequired");
    case Kind::keyUnreadable: return keyText("final.failed.keyUnreadable");
    case Kind::keyMissing: return keyText("extracts.failed.key");
    case Kind::serverTooLarge: return keyText("extracts.failed.tooLarge");
    case Kind::serverAnswer: return keyText("extracts.failed.unreadable");
    case Kind::serverRemoved: return keyText("extracts.failed.removed");
    case Kind::serverUnusable: return keyText("final.failed.unusable");
    case Kind::serverUndecodable: return keyText("extracts.failed.undecodable");
    case Kind::serverBadResponse: return keyText("extracts.failed.badResponse");
    case Kind::keyUnusable: return keyText("final.failed.keyUnusable");
    case Kind::modelNameUnusable: return keyText("final.failed.modelNameUnusable");
    case Kind::keyTooLong: return keyText("final.failed.keyTooLong");
    // These kinds have no wording of their own here and leave the switch for the unreachable text
    // below it.
    case Kind::unreadableAudio:
    case Kind::model:
    case Kind::notWritable:
    case Kind::transcriptExists:
    case Kind::serverUnreachable:
    case Kind::other: break;
    }
    return keyText("extracts.failed.unreachable");
}

// The speech model names are literals and stay the same in each interface language; only the
// extracts model's name is looked up by key.
QString builtInModelName(BuiltInModel model)
{
    switch (model) {
    case BuiltInModel::parakeetV3: return QStringLiteral("Parakeet v3");
    case BuiltInModel::whisperLargeV3: return QStringLiteral("Whisper large-v3");
    case BuiltInModel::whisperTurbo: return QStringLiteral("Whisper large-v3-turbo");
    case BuiltInModel::extractsDefault: break;
    }
    return keyText("models.extractsDefault");
}

} // namespace

// Fields such as segment, reason and serverFailure are read only under the kind they belong to, so
// whoever builds the failure must set the field together with its kind.
QString extractsFailureText(const ExtractsFailure& failure)
{
    using Kind = ExtractsFailure::Kind;
    switch (failure.kind) {
    case Kind::segmentTooLong:
        return localizedFormat(QStringLiteral("extracts.failed.segmentTooLong"), plainNumber(failure.segment));
    case Kind::modelCannotRun:
        // A second switch tells why the model cannot run. A reason it does not list gets the
        // general text at the end.
        switch (failure.reason) {
        case ModelCannotRun::doesNotLoad: return keyText("extracts.failed.cannotRun.doesNotLoad");
        case ModelCannotRun::noChatTemplate: return keyText("extracts.failed.cannotRun.noTemplate");
        case ModelCannotRun::chatTemplateNotSupported: return keyText("extracts.failed.cannotRun.templateNotSupported");
        }
        // Without this break an unlisted reason would run on into the server case and be worded
        // from serverFailure, which does not belong to this kind.
        break;
    case Kind::server: return serverFailureText(failure.serverFailure);
    case Kind::emptyReply: return keyText("extracts.failed.empty");
    case Kind::unreadableReply: return keyText("extracts.failed.unreadable");
    case Kind::noTranscript: return keyText("extracts.failed.noTranscript");
    case Kind::notWritable: return keyText("extracts.failed.notWritable");
    case Kind::notReadable: return keyText("extracts.notReadable");
    case Kind::answerCutOff: return keyText("extracts.failed.cutOff");
    case Kind::instructionTooLong: return keyText("extracts.failed.instructionTooLong");
    case Kind::handEditNotRecorded: return keyText("extracts.failed.handEditNotRecorded");
    case Kind::fileNotPutBack: return keyText("extracts.failed.fileNotPutBack");
    case Kind::changedOutside: return keyText("extracts.failed.changedOutside");
    case Kind::fileExists: return keyText("extracts.failed.fileExists");
    case Kind::fileUnreadable: return keyText("extracts.failed.fileUnreadable");
    case Kind::nameTaken: return keyText("extracts.failed.nameTaken");
    case Kind::notFound: return keyText("extracts.failed.notFound");
    case Kind::readOnly: return keyText("extracts.unreadable");
    case Kind::modelBroken: return keyText("extracts.failed.modelBroken");
    case Kind::promptTooLong: return keyText("extracts.failed.promptTooLong");
    case Kind::other: break;
    }
    return keyText("extracts.failed.other");
}

QString extractsSaveFailureText(const RefusedChange& change)
{
    // Two kinds are worded differently for a save: the general failure says that the change was
    // not saved, and an outside change depends on whether a version was being chosen or text
    // edited. The other kinds read the same as in a pass.
    switch (change.failure.kind) {
    case ExtractsFailure::Kind::other: return keyText("extracts.notSaved");
    case ExtractsFailure::Kind::changedOutside:
        return keyText(change.choosingVersion ? "extracts.standingChangedOutside" : "extracts.changedOutside");
    default: return extractsFailureText(change.failure);
    }
}

QString extractsDownloadFailureText(const ModelDownloadFailure& failure)
{
    // Status is taken out first because its text needs the code as an argument; the alternatives
    // below need only a key.
    if (const auto* status = std::get_if<ModelDownloadFailure::Status>(&failure.value))
        return localizedFormat(QStringLiteral("models.extractsDownload.status"), plainNumber(status->code));
    // The return type is spelled out so that all branches agree on it, and the literals outlive
    // the visit, so keeping the pointer is fine. The last branch accepts whatever alternative is
    // not named, so a newly added one compiles without complaint and shows the "other" text.
    const char* key = std::visit(
        [](const auto& f) -> const char* {
            using F = std::decay_t<decltype(f)>;
            if constexpr (std::is_same_v<F, ModelDownloadFailure::NoConnection>)
                return "models.extractsDownload.noConnection";
            else if constexpr (std::is_same_v<F, ModelDownloadFailure::FileDiffers>)
                return "models.extractsDownload.fileDiffers";
            else if constexpr (std::is_same_v<F, ModelDownloadFailure::NotComplete>)
                return "models.extractsDownload.notComplete";
            else if constexpr (std::is_same_v<F, ModelDownloadFailure::Disk>)
                return "models.extractsDownload.disk";
            else if constexpr (std::is_same_v<F, ModelDownloadFailure::NotRemoved>)
                return "models.extractsDownload.notRemoved";
            else
                return "models.extractsDownload.other";
        },
        failure.value);
    return keyText(key);
}

QString chosenModelName(const ChosenModel& model)
{
    // A model "m1" on a server labelled "Office" gives "m1 · Office".
    if (const auto* target = std::get_if<ServerTarget>(&model.value))
        return target->model.name + separator + target->server.label;
    // Relies on the variant holding a built-in model whenever it holds no server target; std::get
    // throws otherwise.
    return builtInModelName(std::get<BuiltInModel>(model.value));
}

QString chosenModelNameInSentence(const ChosenModel& model)
{
    // The pointer is tested before it is read, since it is null for a server model. The remaining
    // names are proper names and read the same inside a sentence.
    if (const auto* builtIn = std::get_if<BuiltInModel>(&model.value); builtIn && *builtIn == BuiltInModel::extractsDefault)
        return keyText("models.extractsDefaultInSentence");
    return chosenModelName(model);
}

QString extractsPassTitle(const ExtractsJob& job)
{
    return localizedFormat(QStringLiteral("extracts.passTitle"), chosenModelName(job.model()));
}

QString extractsProgressText(const ExtractsProgress& progress)
{
    // Index and count are shown as stored, without adding one, so the index must already count the
    // way a reader does.
    QString text = localizedFormat(QStringLiteral("extracts.progress"), extractName(progress.extract),
                                   plainNumber(progress.index), plainNumber(progress.count));
    if (!progress.step)
        return text;
    // Combining has to be ruled out before the std::get below, which throws when the step is not a
    // Part.
    if (std::holds_alternative<ExtractWriter::Step::Combining>(progress.step->value))
        return text + separator + keyText("extracts.combining");
    const auto& part = std::get<ExtractWriter::Step::Part>(progress.step->value);
    // With fewer than two parts the part number would tell nothing, so the text stays as it is.
    // Index 2 of count 3 does add the separator and the part text with 2 and 3.
    if (part.count < 2)
        return text;
    return text + separator + localizedFormat(QStringLiteral("extracts.part"), plainNumber(part.index), plainNumber(part.count));
}

} // namespace vesmar
