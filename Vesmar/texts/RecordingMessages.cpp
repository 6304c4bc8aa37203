#include "texts/RecordingMessages.h"

#include "base/Text.h"
#include "importing/AudioImportDecoder.h"
#include "recorder/RecorderTypes.h"
#include "texts/Formats.h"
#include "texts/Texts.h"

#include <cmath>

namespace vesmar {

namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

QString keyText(const char* key)
{
    return localizedText(QString::fromLatin1(key));
}

} // namespace

QString extractName(const ExtractDefinition& definition)
{
    switch (definition.kind) {
    case ExtractDefinition::Kind::summary: return keyText("extracts.summary");
    case ExtractDefinition::Kind::decisions: return keyText("extracts.decisions");
    case ExtractDefinition::Kind::tasks: return keyText("extracts.tasks");
    case ExtractDefinition::Kind::custom: return definition.name;
    }
    return definition.name;
}

QString extractNamesText(const QList<ExtractDefinition>& definitions)
{
    QStringList names;
    for (const ExtractDefinition& definition : definitions)
        names.append(extractName(definition));
    return listText(names);
}

QString meetingName(const std::optional<QString>& title, const QDateTime& startedAt, const QTimeZone& zone)
{
    if (title)
        return *title;
    return localizedFormat(QStringLiteral("row.untitledName"), {dayMonthText(startedAt, zone), timeText(startedAt, zone)});
}

QString modelStateText(std::optional<double> progress)
{
    if (!progress)
        return keyText("model.preparing");
    // Not clamped; a value that is not finite shows as 0.
    const double percent = std::isfinite(*progress) ? std::round(*progress * 100) : 0;
    return localizedFormat(QStringLiteral("model.loading"), plainNumber(qint64(std::clamp(percent, -1e15, 1e15))));
}

QString startFailureText(const StartFailure& failure)
{
    switch (failure.kind) {
    case StartFailure::Kind::deviceUnavailable:
        return localizedFormat(QStringLiteral("start.deviceUnavailable"), failure.text);
    case StartFailure::Kind::folderNotWritable:
        return localizedFormat(QStringLiteral("start.folderNotWritable"), failure.text);
    case StartFailure::Kind::folderUnreachable:
        return localizedFormat(QStringLiteral("start.folderUnreachable"), failure.text);
    case StartFailure::Kind::other:
        return keyText("start.other");
    case StartFailure::Kind::permissionDenied:
        return keyText("permission.deniedTitle");
    }
    return keyText("start.other");
}

QString interruptedFinishedText(qint64 count)
{
    return localizedCount(QStringLiteral("interrupted.finishedOne"), QStringLiteral("interrupted.finishedMany"), count, {});
}

QString sleepStopTitle(const QDateTime& stoppedAt, const QTimeZone& zone)
{
    return localizedFormat(QStringLiteral("recording.sleepTitle"), timeText(stoppedAt, zone));
}

QString liveTranscriptProblemText(const TranscriptFailure& failure, bool recordingEnded)
{
    switch (failure.kind) {
    case TranscriptFailure::Kind::engineFailed:
        return keyText(recordingEnded ? "transcript.stoppedDuring" : "transcript.stoppedContinuing");
    case TranscriptFailure::Kind::liveFileNotWritable:
        return keyText(recordingEnded ? "transcript.liveFileFailed" : "transcript.liveFileFailedContinuing");
    case TranscriptFailure::Kind::finishTimedOut:
        return keyText("transcript.finishTimedOut");
    }
    return keyText("transcript.stoppedDuring");
}

std::optional<QString> transcriptInJSONText(const TranscriptFailure& failure)
{
    switch (failure.kind) {
    case TranscriptFailure::Kind::engineFailed:
        return std::nullopt;
    case TranscriptFailure::Kind::liveFileNotWritable:
        return keyText("transcript.inJSONAll");
    case TranscriptFailure::Kind::finishTimedOut:
        return keyText("transcript.inJSONSoFar");
    }
    return std::nullopt;
}

QString recordingFailureText(const RecordingError& error)
{
    return keyText(error.kind == RecordingError::Kind::wavWrite ? "recording.wavFailed" : "recording.captureFailed");
}

QString gapText(const AudioGap& gap)
{
    const QString key = gap.reason == GapReason::deviceChanged ? QStringLiteral("transcript.gapDeviceChanged")
                                                               : QStringLiteral("transcript.gapNoData");
    return localizedFormat(key, secondsText(gap.end - gap.start));
}

QString interruptedTitle(qint64 count)
{
    return localizedCount(QStringLiteral("interrupted.titleOne"), QStringLiteral("interrupted.titleMany"), count,
                          {plainNumber(count)});
}

QString interruptedWhyText(qint64 count)
{
    return localizedCount(QStringLiteral("interrupted.why"), QStringLiteral("interrupted.whyMany"), count, {});
}

QString interruptedOfferText(qint64 count)
{
    return localizedCount(QStringLiteral("interrupted.offer"), QStringLiteral("interrupted.offerMany"), count, {});
}

QString interruptedFinishText(qint64 count)
{
    return localizedCount(QStringLiteral("interrupted.finish"), QStringLiteral("interrupted.finishMany"), count, {});
}

QString interruptedLineText(const QDateTime& startedAt, double durationSeconds, const std::optional<QString>& title,
                            const QTimeZone& zone)
{
    const QString started = styledDateText(startedAt, zone, DateStyle::longStyle, DateStyle::shortStyle);
    const QString length = text::elapsedText(clockLength(durationSeconds));
    if (title)
        return localizedFormat(QStringLiteral("interrupted.lineTitled"), {*title, started, length});
    return localizedFormat(QStringLiteral("interrupted.line"), started, length);
}

QString callSideName(CallSide side)
{
    return keyText(side == CallSide::me ? "speakers.side.me" : "speakers.side.them");
}

QString importRowStageText(const AudioImportStage& stage)
{
    return std::visit(Overloaded{
                          [](const AudioImportStage::Decoding& s) {
                              return localizedFormat(QStringLiteral("sidebar.importDecoding"), percentText(s.fraction));
                          },
                          [](const AudioImportStage::Transcribing& s) {
                              return localizedFormat(QStringLiteral("sidebar.importTranscribing"), percentText(s.fraction));
                          },
                          [](const AudioImportStage::Saving&) { return keyText("sidebar.importSaving"); },
                      },
                      stage.value);
}

QString importStageName(const AudioImportStage& stage)
{
    return std::visit(Overloaded{
                          [](const AudioImportStage::Decoding&) { return keyText("import.stageDecoding"); },
                          [](const AudioImportStage::Transcribing&) { return keyText("import.stageTranscribing"); },
                          [](const AudioImportStage::Saving&) { return keyText("import.stageSaving"); },
                      },
                      stage.value);
}

QString importFailureText(AudioImportError error)
{
    switch (error) {
    case AudioImportError::folderUnreachable: return keyText("import.error.folder");
    case AudioImportError::unreadable: return keyText("import.error.unreadable");
    case AudioImportError::unsupported: return keyText("import.error.unsupported");
    case AudioImportError::damaged: return keyText("import.error.damaged");
    case AudioImportError::noAudio: return keyText("import.error.noAudio");
    case AudioImportError::tooLong: return keyText("import.error.tooLong");
    case AudioImportError::diskFull: return keyText("import.error.diskFull");
    case AudioImportError::destinationExists:
    case AudioImportError::notWritable: return keyText("import.error.notWritable");
    case AudioImportError::verificationFailed: return keyText("import.error.check");
    case AudioImportError::sampleRateRefused:
        return localizedFormat(QStringLiteral("import.error.sampleRate"),
                               QString::number(AudioImportDecoder::lowestSampleRate / 1000),
                               QString::number(AudioImportDecoder::highestSampleRate / 1000));
    }
    return keyText("import.error.unreadable");
}

QString importDateSourceText(ImportDate::Source source)
{
    switch (source) {
    case ImportDate::Source::fileName: return keyText("import.dateFromName");
    case ImportDate::Source::created: return keyText("import.dateCreated");
    case ImportDate::Source::modified: return keyText("import.dateModified");
    case ImportDate::Source::importTime:
    case ImportDate::Source::user: return keyText("import.dateNone");
    }
    return keyText("import.dateNone");
}

QString importBlockerText(ImportBlocker blocker)
{
    switch (blocker) {
    case ImportBlocker::recording: return keyText("import.blockedByRecording");
    case ImportBlocker::modelLoading: return keyText("import.waitsForModel");
    case ImportBlocker::modelFailed: return keyText("import.modelFailed");
    case ImportBlocker::modelMissing: return keyText("import.needsModel");
    case ImportBlocker::modelDownloading: return keyText("import.modelDownloading");
    }
    return keyText("import.blockedByRecording");
}

QString finalPassTitle(const FinalPassJob& job)
{
    QString model;
    if (const auto& server = job.server())
        model = server->model.name + QStringLiteral(" \u00B7 ") + server->server.label;
    else
        model = finalModel::displayName(job.model());
    return localizedFormat(QStringLiteral("final.title"), model);
}

QString finalFailureText(const FinalPassFailure& failure)
{
    using Kind = FinalPassFailure::Kind;
    switch (failure.kind) {
    case Kind::serverStatus:
        if (!failure.serverMessage.isEmpty())
            return localizedFormat(QStringLiteral("final.failed.statusMessage"), plainNumber(failure.status),
                                   failure.serverMessage);
        return localizedFormat(QStringLiteral("final.failed.status"), plainNumber(failure.status));
    case Kind::unreadableAudio: return keyText("final.failed.audio");
    case Kind::model: return keyText("final.failed.model");
    case Kind::notWritable: return keyText("final.failed.notWritable");
    case Kind::transcriptExists: return keyText("final.failed.exists");
    case Kind::offline: return keyText("final.failed.offline");
    case Kind::redirected: return keyText("final.failed.redirected");
    case Kind::serverUnreachable: return keyText("final.failed.unreachable");
    case Kind::plainHTTPRefused: return keyText("final.failed.plainHTTPRefused");
    case Kind::serverUntrusted: return keyText("final.failed.untrusted");
    case Kind::serverUnauthorized: return keyText("final.failed.unauthorized");
    case Kind::keyRequired: return keyText("final.failed.keyRequired");
    case Kind::keyUnreadable: return keyText("final.failed.keyUnreadable");
    case Kind::keyMissing: return keyText("final.failed.keyMissing");
    case Kind::serverTooLarge: return keyText("final.failed.tooLarge");
    case Kind::serverAnswer: return keyText("final.failed.server");
    case Kind::serverRemoved: return keyText("final.failed.removed");
    case Kind::serverUnusable: return keyText("final.failed.unusable");
    case Kind::serverUndecodable: return keyText("final.failed.undecodable");
    case Kind::serverBadResponse: return keyText("final.failed.badResponse");
    case Kind::keyUnusable: return keyText("final.failed.keyUnusable");
    case Kind::modelNameUnusable: return keyText("final.failed.modelNameUnusable");
    case Kind::keyTooLong: return keyText("final.failed.keyTooLong");
    case Kind::other: return keyText("final.failed");
    }
    return keyText("final.failed");
}

QString finalTimeLeftText(double seconds)
{
    // Not finite: nothing sensible is left to show but the shortest text.
    const double minutes = std::isfinite(seconds) ? std::round(seconds / 60) : 0;
    if (minutes < 1)
        return keyText("final.timeLeftUnderMinute");
    return localizedFormat(QStringLiteral("final.timeLeft"), plainNumber(qint64(std::min(minutes, 1e15))));
}

QString finalOfferText(qint64 count)
{
    return localizedCount(QStringLiteral("final.offerOne"), QStringLiteral("final.offerMany"), count, {plainNumber(count)});
}

} // namespace vesmar
