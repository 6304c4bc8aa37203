#include "app/QuitFlow.h"

#include "base/Tasks.h"

#include "texts/Formats.h"
#include "texts/RecordingMessages.h"
#include "texts/Texts.h"

#include <QPointer>
#include <QTimer>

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
    thenOn(recorder_.stopForQuit(), this, [self, hadSession] {
        if (!self)
            return;
        const std::optional<SessionFacts> session = self->recorder_.session();
        const auto text = hadSession && session ? quitProblemsText(*session) : std::nullopt;
        if (!text) {
            self->waitForDeliveries(0);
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
    waitForDeliveries(0);
}

void QuitFlow::waitForDeliveries(int round)
{
    if (round >= 20 || !isDelivering || !isDelivering()) {
        finish();
        return;
    }
    QPointer<QuitFlow> self(this);
    QTimer::singleShot(100, this, [self, round] {
        if (self)
            self->waitForDeliveries(round + 1);
    });
}

void QuitFlow::finish()
{
    running_ = false;
    done_ = true;
    terminate_();
}

} // namespace vesmar
