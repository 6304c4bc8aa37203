#include "finalpass/FinalTranscriptFile.h"

#include "base/Files.h"
#include "base/Log.h"
#include "base/Text.h"
#include "meetings/MeetingJSON.h"
#include "meetings/MeetingTitle.h"
#include "recording/LiveTranscriptFile.h"

#include <cerrno>

namespace vesmar {

namespace FinalTranscriptFile {

QList<Passage> passages(const QList<Segment>& segments, const Labels& labels)
{
    QList<Passage> result;
    std::optional<Passage> open;
    double previousEnd = 0;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const Segment& segment = segments[i];
        const QString text = segment.text.trimmed();
        if (text.isEmpty())
            continue;
        const std::optional<QString> label = labels && i < labels->size() ? labels->at(i) : std::nullopt;
        if (open && (segment.start - previousEnd > passageGap || segment.start - open->start > passageLength ||
                     label != open->label)) {
            result.append(std::move(*open));
            open.reset();
        }
        if (!open)
            open = Passage{segment.start, label, text};
        else
            open->text += QLatin1Char(' ') + text;
        previousEnd = segment.end;
    }
    if (open && !open->text.isEmpty())
        result.append(std::move(*open));
    return result;
}

QString markdown(const QString& headingText, const QList<Segment>& segments, const Labels& labels)
{
    QString text = headingText;
    for (const Passage& passage : passages(segments, labels)) {
        const QString time = text::timestampText(passage.start).value_or(QStringLiteral("0:00:00"));
        if (passage.label)
            text += QStringLiteral("**[") + time + QStringLiteral("] ") + *passage.label + QStringLiteral(":** ");
        else
            text += QStringLiteral("**[") + time + QStringLiteral("]** ");
        text += passage.text + QStringLiteral("\n\n");
    }
    return text;
}

QString heading(const MeetingFiles& files, const QDateTime& startedAt, const QTimeZone& zone)
{
    const auto draft = files.readLiveDraft();
    if (draft) {
        const QString text = QString::fromUtf8(*draft);
        const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (!lines.isEmpty() && lines.first().startsWith(QLatin1String("# ")))
            return lines.first() + QStringLiteral("\n\n");
    } else if (draft.error().code != ENOENT) {
        qCWarning(coreLog, "Cannot read the live draft for the transcript's title: %s",
                   qUtf8Printable(errorLogText(draft.error())));
    }
    return LiveTranscriptFile::markdownHeading(std::nullopt, startedAt, zone) + QStringLiteral("\n\n");
}

std::expected<void, WriteFailure> write(const QList<Segment>& segments, const MeetingFiles& files,
                                        const QDateTime& startedAt, const std::optional<QString>& headingLine,
                                        const QTimeZone& zone)
{
    const QString target = files.transcript();
    if (files::exists(target))
        return std::unexpected(FinalTranscriptError::transcriptExists());
    const QString headingText = headingLine ? *headingLine + QStringLiteral("\n\n") : heading(files, startedAt, zone);
    auto created = files::writeExclusively(target, markdown(headingText, segments).toUtf8());
    if (!created) {
        if (created.error().code == EEXIST)
            return std::unexpected(FinalTranscriptError::transcriptExists());
        return std::unexpected(created.error());
    }
    return {};
}

} // namespace FinalTranscriptFile

std::expected<void, FinalTranscriptError> MeetingFinalTranscriptWriter::write(const FinalTranscript& transcript,
                                                                              const MeetingFiles& files,
                                                                              const QDateTime& startedAt)
{
    const QString target = files.transcript();
    if (files::exists(target))
        return std::unexpected(FinalTranscriptError::transcriptExists());

    std::optional<QString> headingText;
    const QString jsonPath = files.json();
    if (files::exists(jsonPath)) {
        using Kind = MeetingJSON::Failure::Kind;
        std::optional<QString> title;
        const auto edited = MeetingJSON::edit(jsonPath, [&](QJsonObject& object) {
            object.insert(QStringLiteral("final"), transcript.toJson());
            const QJsonValue value = object.value(QStringLiteral("title"));
            if (value.isString())
                title = MeetingTitle::clean(value.toString());
            return true;
        });
        if (!edited && (edited.error().kind == Kind::readFailed || edited.error().kind == Kind::parseFailed)) {
            qCWarning(coreLog, "Meeting JSON does not read; the final transcript goes to the .md only: %s",
                       qUtf8Printable(errorLogText(edited.error())));
        } else if (!edited && edited.error().kind == Kind::notAnObject) {
            qCWarning(coreLog, "Meeting JSON is not an object; the final transcript goes to the .md only");
        } else if (!edited) {
            const QString logText = errorLogText(edited.error());
            qCWarning(coreLog, "Final transcript not added to the meeting JSON: %s", qUtf8Printable(logText));
            return std::unexpected(FinalTranscriptError::notWritable(QStringLiteral("json: ") + logText));
        } else {
            headingText = LiveTranscriptFile::markdownHeading(title, startedAt, QTimeZone::systemTimeZone()) +
                          QStringLiteral("\n\n");
        }
    }

    if (files::exists(target))
        return std::unexpected(FinalTranscriptError::transcriptExists());
    const QString text = FinalTranscriptFile::markdown(headingText ? *headingText
                                              : FinalTranscriptFile::heading(files, startedAt, QTimeZone::systemTimeZone()),
                                  transcript.segments);
    auto created = files::writeExclusively(target, text.toUtf8());
    if (!created) {
        if (created.error().code == EEXIST)
            return std::unexpected(FinalTranscriptError::transcriptExists());
        const QString logText = errorLogText(created.error());
        qCWarning(coreLog, "Final transcript not written: %s", qUtf8Printable(logText));
        return std::unexpected(FinalTranscriptError::notWritable(QStringLiteral("md: ") + logText));
    }
    return {};
}

} // namespace vesmar
