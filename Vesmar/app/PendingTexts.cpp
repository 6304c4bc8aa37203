#include "app/PendingTexts.h"

#include "app/RunLanguage.h"

#include <QLocale>

#include <cmath>

namespace vesmar::pending {

namespace {
QLocale interfaceLocale()
{
    return QLocale(runInterfaceLanguage() == InterfaceLanguage::pl ? QStringLiteral("pl") : QStringLiteral("en"));
}
} // namespace

QString localizedText(const char* key)
{
    return qtTrId(key);
}

QString localizedFormat(const char* key, const QStringList& arguments)
{
    // Placeholders %1, %2… in one pass, so an argument holding "%1" stays as it is.
    const QString format = qtTrId(key);
    QString text;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] == QLatin1Char('%') && i + 1 < format.size() && format[i + 1].isDigit()) {
            const int n = format[i + 1].digitValue();
            if (n >= 1 && n <= arguments.size()) {
                text += arguments[n - 1];
                ++i;
                continue;
            }
        }
        text += format[i];
    }
    return text;
}

QString percentText(double fraction)
{
    return interfaceLocale().toString(qRound(fraction * 100)) + QStringLiteral("%");
}

QString gigabytesText(qint64 bytes)
{
    return interfaceLocale().toString(double(bytes) / 1e9, 'f', 1) + QStringLiteral(" GB");
}

QString secondsText(double seconds)
{
    const QLocale locale = interfaceLocale();
    const QString number = seconds < 10 ? locale.toString(seconds, 'f', 1) : locale.toString(qRound64(seconds));
    return number + QStringLiteral(" s");
}

QString timeText(const QDateTime& at)
{
    return interfaceLocale().toString(at.toLocalTime().time(), QLocale::ShortFormat);
}

QString longDateTimeText(const QDateTime& at)
{
    const QLocale locale = interfaceLocale();
    const QDateTime local = at.toLocalTime();
    return locale.toString(local.date(), QLocale::LongFormat) + QStringLiteral(" ")
        + locale.toString(local.time(), QLocale::ShortFormat);
}

QString modelStateText(std::optional<double> progress)
{
    if (!progress || !std::isfinite(*progress))
        return localizedText("model.preparing");
    return localizedFormat("model.loading", {QString::number(std::llround(*progress * 100))});
}

QString startFailureText(const StartFailure& failure)
{
    switch (failure.kind) {
    case StartFailure::Kind::deviceUnavailable:
        return localizedFormat("start.deviceUnavailable", {failure.text});
    case StartFailure::Kind::folderNotWritable:
        return localizedFormat("start.folderNotWritable", {failure.text});
    case StartFailure::Kind::folderUnreachable:
        return localizedFormat("start.folderUnreachable", {failure.text});
    case StartFailure::Kind::other:
        return localizedText("start.other");
    case StartFailure::Kind::permissionDenied:
        return localizedText("permission.deniedTitle");
    }
    return {};
}

QString interruptedFinishedText(int count)
{
    return localizedText(count == 1 ? "interrupted.finishedOne" : "interrupted.finishedMany");
}

QString sleepStopTitle(const QDateTime& at)
{
    return localizedFormat("recording.sleepTitle", {timeText(at)});
}

QString liveTranscriptProblemText(const TranscriptFailure& failure, bool ended)
{
    switch (failure.kind) {
    case TranscriptFailure::Kind::engineFailed:
        return localizedText(ended ? "transcript.stoppedDuring" : "transcript.stoppedContinuing");
    case TranscriptFailure::Kind::liveFileNotWritable:
        return localizedText(ended ? "transcript.liveFileFailed" : "transcript.liveFileFailedContinuing");
    case TranscriptFailure::Kind::finishTimedOut:
        return localizedText("transcript.finishTimedOut");
    }
    return {};
}

std::optional<QString> transcriptInJSONText(const TranscriptFailure& failure)
{
    switch (failure.kind) {
    case TranscriptFailure::Kind::engineFailed:
        return std::nullopt;
    case TranscriptFailure::Kind::liveFileNotWritable:
        return localizedText("transcript.inJSONAll");
    case TranscriptFailure::Kind::finishTimedOut:
        return localizedText("transcript.inJSONSoFar");
    }
    return std::nullopt;
}

QString recordingFailureText(const RecordingError& error)
{
    return localizedText(error.kind == RecordingError::Kind::capture ? "recording.captureFailed" : "recording.wavFailed");
}

QString gapText(const AudioGap& gap)
{
    return localizedFormat(gap.reason == GapReason::noData ? "transcript.gapNoData" : "transcript.gapDeviceChanged",
                           {secondsText(gap.end - gap.start)});
}

QString interruptedTitle(int count)
{
    if (count == 1)
        return localizedText("interrupted.titleOne");
    return localizedFormat("interrupted.titleMany", {QString::number(count)});
}

QString interruptedLineText(const QDateTime& startedAt, double duration)
{
    return localizedFormat("interrupted.line", {longDateTimeText(startedAt), elapsedTimeText(duration)});
}

QString elapsedTimeText(double seconds)
{
    const qint64 s = std::isfinite(seconds) && seconds > 0 ? qint64(seconds) : 0;
    if (s >= 3600)
        return QString::asprintf("%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
    return QString::asprintf("%lld:%02lld", s / 60, s % 60);
}

} // namespace vesmar::pending
