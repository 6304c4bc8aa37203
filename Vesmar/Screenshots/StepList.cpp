#include "Screenshots/StepList.h"

#include "Screenshots/CallChapter.h"
#include "Screenshots/DeletionChapter.h"
#include "Screenshots/ExtractsChapter.h"
#include "Screenshots/ImportChapter.h"
#include "Screenshots/KnowledgeBaseChapter.h"
#include "Screenshots/MeetingsChapter.h"
#include "Screenshots/ModelServerChapter.h"
#include "Screenshots/OllamaChapter.h"
#include "Screenshots/PrivacyChapter.h"
#include "Screenshots/RecordingChapter.h"
#include "Screenshots/RecordingsChapter.h"
#include "Screenshots/RemovalChapter.h"
#include "Screenshots/SpeakersChapter.h"
#include "Screenshots/WebsiteChapter.h"

namespace vesmar::Screenshots {

const std::vector<Step>& steps()
{
    static const std::vector<Step> list = [] {
        std::vector<Step> all;
        for (auto chapter : {&recordingChapter, &meetingsChapter, &importChapter, &recordingsChapter, &privacyChapter,
                             &modelServerChapter, &extractsChapter, &speakersChapter, &callChapter, &ollamaChapter,
                             &removalChapter, &deletionChapter, &knowledgeBaseChapter, &websiteChapter})
            for (Step& step : chapter())
                all.push_back(std::move(step));
        return all;
    }();
    return list;
}

} // namespace vesmar::Screenshots
