/*
 * Checks a recording's health for the tour's steps, plants an interrupted recording and supplies
 * the run's trash function. The checks read the stage's session and recorder model and stop at the
 * first problem, with the describe() overloads turning values into message text. The interrupted
 * recording changes the disk and the journal, and the trash function moves files by renaming.
 */
#include "Screenshots/StageHelpers.h"

#include "Screenshots/DemoValues.h"

#include "Screenshots/AudioStubs.h"
#include "Screenshots/ScreenshotStage.h"

#include "audio/WAVWriter.h"
#include "meetings/MeetingFiles.h"
#include "recorder/RecorderModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <cerrno>
#include <cstdio>

namespace vesmar::Screenshots {

QString describe(const InputState& state)
{
    // There is no catch-all overload, so a new alternative of InputState will not compile until it
    // has a text here.
    struct Visitor {
        QString operator()(const InputState::Quiet& q) const { return QStringLiteral("quiet(seconds: %1)").arg(q.seconds); }
        QString operator()(const InputState::Zero& z) const { return QStringLiteral("zero(seconds: %1)").arg(z.seconds); }
        QString operator()(const InputState::Ok&) const { return QStringLiteral("ok"); }
        QString operator()(const InputState::NoData&) const { return QStringLiteral("noData"); }
    };
    return std::visit(Visitor{}, state.value);
}

QString describe(const std::optional<StartFailure>& failure)
{
    if (!failure)
        return QStringLiteral("nil");
    // Indexed by the numeric value of kind, so the names must stand in the order of the
    // enumerators and a new kind needs its entry at the same position. A kind of value 1 with the
    // text x gives folderNotWritable("x").
    static const char* const kinds[] = {"deviceUnavailable", "folderNotWritable", "folderUnreachable", "other",
                                        "permissionDenied"};
    return QString::fromLatin1(kinds[static_cast<int>(failure->kind)]) + QStringLiteral("(\"") + failure->text
           + QStringLiteral("\")");
}

QString describe(const QList<AudioGap>& gaps)
{
    QStringList parts;
    // Times have two decimals: a gap from 12.5 to 14 reads "12.50-14.00" after its reason.
    for (const AudioGap& gap : gaps)
        parts << QStringLiteral("%1 %2-%3").arg(gapReasonText(gap.reason)).arg(gap.start, 0, 'f', 2).arg(gap.end, 0, 'f', 2);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

StepResult recordingFailure(const Stage& stage)
{
    const RecordingSession* session = stage.session();
    if (!session)
        return unexpected(QStringLiteral("no session"));
    if (session->recordingError())
        return unexpected(QStringLiteral("recording error: ") + session->recordingError()->textForm());
    if (session->jsonWriteError())
        return unexpected(QStringLiteral("JSON not written: ") + errorLogText(*session->jsonWriteError()));
    if (session->transcriptFailure())
        return unexpected(QStringLiteral("transcript failed: ") + session->transcriptFailure()->textForm());
    if (session->noAudio())
        return unexpected(QStringLiteral("the no-audio notice is shown"));
    // Any state but Ok is a problem here, a merely quiet input included.
    if (!std::holds_alternative<InputState::Ok>(session->inputState().value))
        return unexpected(QStringLiteral("the input shows a problem: ") + describe(session->inputState()));
    if (session->inputChange())
        return unexpected(QStringLiteral("the change-of-microphone notice is shown"));
    if (!session->gaps().isEmpty())
        return unexpected(QStringLiteral("the recording has gaps: ") + describe(session->gaps()));
    if (session->deviceDisconnected())
        return unexpected(QStringLiteral("the disconnected-device notice is shown"));
    return {};
}

StepResult checkStoppedRecording(const Stage& stage)
{
    if (stage.model->phase() != RecorderModel::Phase::finished)
        return unexpected(QStringLiteral("the recording did not finish"));
    // The phase is tested first, so a recording still under way is reported as such and not by a
    // secondary symptom.
    if (auto healthy = recordingFailure(stage); !healthy)
        return healthy;
    const auto outcome = stage.model->outcome();
    if (!outcome || !outcome->files)
        return unexpected(QStringLiteral("no files were saved"));
    return {};
}

StepResult writeInterruptedRecording(Stage& stage)
{
    // The time is local, and the stem is made with the system's zone, so 11:40 holds in any zone;
    // the stored times are UTC.
    const QDateTime startedAt(QDate(2026, 12, 3), QTime(11, 40), Qt::LocalTime);
    if (!startedAt.isValid())
        return unexpected(QStringLiteral("no date"));
    const MeetingFiles files
        = MeetingFiles::makeNew(stage.meetings.url, startedAt.toUTC(), std::nullopt, QTimeZone::systemTimeZone());
    QFile wav(files.audio());
    if (!wav.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return std::unexpected(ScreenshotFailure::file(wav.fileName(), wav.errorString()));
    }
    // The header declares 32000 bytes, one second of sound. The file is then grown to 44 header
    // bytes + 1872 s × 32000 = 59904044, and resize() fills the new part with zeros, which are
    // silence.
    const WAVWriter::Header header = WAVWriter::header(32000);
    const auto written = wav.write(reinterpret_cast<const char*>(header.data()), qint64(header.size()));
    // Silence behind a header that still declares one second, as a recording cut off
    // before its header was rewritten.
    if (written != qint64(header.size()) || !wav.resize(59904044))
        return std::unexpected(ScreenshotFailure::file(wav.fileName(), wav.errorString()));
    wav.close();
    RecordingJournal::Entry entry;
    entry.folder = RecordingJournal::folderText(files.folder());
    entry.stem = files.stem();
    entry.startedAt = startedAt.toUTC();
    entry.language = QStringLiteral("pl");
    entry.liveModel = StubTranscriber::stubModel();
    // The entry is added last, so the journal names this recording only once its WAV is complete
    // on disk.
    if (auto added = stage.journal.add(entry); !added)
        return std::unexpected(ScreenshotFailure::of(added.error()));
    return {};
}

files::Trash runTrash(const QString& work)
{
    // In the demo home: the run may give it a mount of its own, and files move by renaming.
    const QString folder = demoHome(work) + QStringLiteral("/.local/share/Trash/files");
    return [folder](const QString& path) -> std::expected<void, PosixError> {
        // The folder is created on each call if it is absent. Should that fail, the rename fails
        // too and its errno reaches the caller.
        QDir().mkpath(folder);
        // Only the file name is kept, so a second file of the same name replaces the first in the
        // trash.
        const QString target = folder + QLatin1Char('/') + QFileInfo(path).fileName();
        if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0)
            return std::unexpected(PosixError{errno});
        return {};
    };
}

} // namespace vesmar::Screenshots
