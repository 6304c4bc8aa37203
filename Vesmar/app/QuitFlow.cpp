#include "app/QuitFlow.h"

#include "texts/Formats.h"
#include "texts/RecordingMessages.h"
#include "texts/Texts.h"


#include <QPointer>

namespace vesmar {

std::optional<QString> quitProblemsText(const SessionFacts& session)
{
    QStringList lines;
    if (session.recordingError)
        lines.append(recordingFailureText(*session.recordingError));
    if (session.jsonWriteError)
        lines.append(localizedText("files.jsonFailed"));
    if (const auto& failure = session.transcriptFailure;
        failure && !(failure->kind == TranscriptFailure::Kind::liveFileNotWritable && !session.jsonWriteError)) {
        lines.append(liveTranscriptProblemText(*failure, true));
        if (session.outcome && session.outcome->files && !session.jsonWriteError)
            if (const auto inJSON = transcriptInJSONText(*failure))
                lines.append(*inJSON);
    }
    if (lines.isEmpty())
        return std::nullopt;
    return lines.join(QLatin1Char('\n'));
}

QuitFlow::QuitFlow(Recorder& recorder, std::function<void()> terminate, QObject* parent)
    : QObject(parent)
    , recorder_(recorder)
    , terminate_(std::move(terminate))
{
}

void QuitFlow::requestQuit()
{
    if (running_ || done_)
        return;
    if (!isBusy(recorder_.phase())) {
        finish();
        return;
    }
    running_ = true;
    const bool hadSession = recorder_.session().has_value();
    QPointer<QuitFlow> self(this);
    recorder_.stopForQuit().then(this, [self, hadSession] {
        if (!self)
            return;
        const std::optional<SessionFacts> session = self->recorder_.session();
        const auto text = hadSession && session ? quitProblemsText(*session) : std::nullopt;
        if (!text) {
            self->finish();
            return;
        }
        self->problems_ = *text;
        Q_EMIT self->problemsChanged();
    });
}

void QuitFlow::problemsSeen()
{
    if (problems_.isEmpty())
        return;
    problems_.clear();
    Q_EMIT problemsChanged();
    finish();
}

void QuitFlow::finish()
{
    running_ = false;
    done_ = true;
    // The notifier's deliveries in flight get their short wait here once notifications exist.
    terminate_();
}

} // namespace vesmar
