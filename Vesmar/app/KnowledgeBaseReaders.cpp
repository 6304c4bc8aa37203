#include "app/KnowledgeBaseReaders.h"

#include "corrections/CorrectionDocument.h"
#include "settings/AppSettings.h"
#include "texts/RecordingMessages.h"
#include "texts/Texts.h"

namespace vesmar {

namespace {

std::expected<CorrectedFinal, CorrectedFinalProblem> readCorrectedFinal(const MeetingFiles& files,
                                                                        const std::optional<QString>& me,
                                                                        const std::function<QString(int)>& unnamedVoice,
                                                                        const std::function<QString(CallSide)>& sideLabel)
{
    const auto document = CorrectionDocument::load(files, me);
    if (!document)
        return std::unexpected(CorrectedFinalProblem::notLoaded);
    if (document->correctionsIncomplete || document->speakersUnreadable)
        return std::unexpected(CorrectedFinalProblem::incomplete);
    QList<Segment> segments = document->correctedSegments();
    FinalTranscriptFile::Labels labels;
    if (!segments.isEmpty())
        labels = document->labelTexts(unnamedVoice, sideLabel);
    return CorrectedFinal{document->startedAt, document->title, std::move(segments), std::move(labels)};
}

} // namespace

void useMeetingReaders(KnowledgeBaseSync::Services& services, AppSettings& settings)
{
    services.me = [&settings]() -> std::optional<QString> {
        if (const auto me = settings.thisIsMe())
            return me->name;
        return std::nullopt;
    };
    services.unnamedVoice = [](int voice) {
        return localizedFormat(QStringLiteral("speakers.voice"), QStringList{plainNumber(voice)});
    };
    services.sideLabel = [](CallSide side) { return callSideName(side); };
    services.readers.corrected = &readCorrectedFinal;
}

} // namespace vesmar
