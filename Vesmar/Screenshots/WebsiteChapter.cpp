#include "Screenshots/WebsiteChapter.h"

#include "Screenshots/ScreenshotStage.h"
#include "Screenshots/SiteMeeting.h"

#include "extracts/ExtractRecords.h"
#include "settings/AppSettings.h"

namespace vesmar::Screenshots {
namespace {

// The transcript steps play a stub of the finished meeting's length.
constexpr double siteLength = 2525;

Step siteStep(QString name, InterfaceLanguage language, Window window, StepAction advance = {})
{
    Step s = step(std::move(name), window, std::move(advance));
    s.language = language;
    return s;
}

// The recorder while the meeting records; afterwards the finished meeting in its place.
Step recording(QString name, InterfaceLanguage language, const SiteMeeting& meeting)
{
    return withAfter(
        siteStep(std::move(name), language, Window::main,
                 [&meeting](Stage& s) { return recordSiteMeeting(s, meeting); }),
        [&meeting](Stage& s) { return writeSiteMeeting(s, meeting); });
}

Step meetingPage(QString name, InterfaceLanguage language, const SiteMeeting& meeting)
{
    Step s = siteStep(std::move(name), language, Window::main);
    s.selection = SidebarItem{SidebarItem::Kind::meeting, siteStem(meeting)};
    return s;
}

Step transcript(QString name, InterfaceLanguage language, const SiteMeeting& meeting)
{
    Step s = meetingPage(std::move(name), language, meeting);
    s.correction = CorrectionPreview{};
    s.recordingLength = siteLength;
    return s;
}

Step decisions(QString name, InterfaceLanguage language, const SiteMeeting& meeting)
{
    Step s = meetingPage(std::move(name), language, meeting);
    s.extracts = ExtractsPreview{.extract = ExtractDefinition::decisions().id};
    return s;
}

MainTask<StepResult> offlineMode(Stage& s)
{
    if (!s.settings->offlineMode())
        co_return unexpected(QStringLiteral("offline mode is off"));
    co_return StepResult{};
}

} // namespace

std::vector<Step> websiteChapter()
{
    using L = InterfaceLanguage;
    const SiteMeeting& pl = SiteMeeting::polish();
    const SiteMeeting& en = SiteMeeting::english();
    return {
        recording(QStringLiteral("site-recording.pl"), L::pl, pl),
        transcript(QStringLiteral("site-transcript.pl"), L::pl, pl),
        decisions(QStringLiteral("site-extracts.pl"), L::pl, pl),
        recording(QStringLiteral("site-recording.en"), L::en, en),
        transcript(QStringLiteral("site-transcript.en"), L::en, en),
        decisions(QStringLiteral("site-extracts.en"), L::en, en),
        siteStep(QStringLiteral("site-privacy.pl"), L::pl, Window::privacySettings, &offlineMode),
        siteStep(QStringLiteral("site-privacy.en"), L::en, Window::privacySettings),
    };
}

} // namespace vesmar::Screenshots
