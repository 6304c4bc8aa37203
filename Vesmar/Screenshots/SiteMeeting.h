#pragma once

#include "Screenshots/ScreenshotRecords.h"

#include "audio/AudioInput.h"
#include "meetings/TranscriptTypes.h"

#include <QList>
#include <QString>

#include <optional>

namespace vesmar::Screenshots {

// The made-up meeting of the product website, in one language: the recorder page while it
// records, then the finished meeting with speakers and extracts beside five earlier ones.
struct SiteMeeting {
    struct Passage {
        QString person; // the speaker's first name
        Segment segment;
    };
    struct Line {
        QString text;
        std::optional<int> passage; // from 1; none: a line without a source
    };
    struct Other {
        QString base; // the stem's date-time part
        QString title;
        int minutes = 0;
        QString line; // the one line of its transcript
    };

    TranscriptLanguage language = TranscriptLanguage::pl;
    AudioInputDevice device;
    QString title;
    QString goal;
    QList<Passage> passages;
    // Passage numbers (from 1) already settled while the recording is shown.
    QList<int> live;
    QString preview;
    QList<Line> summary;
    QList<Line> decisions;
    QList<Line> tasks;
    QList<Other> others;

    static const SiteMeeting& polish();
    static const SiteMeeting& english();
};

// "2026-12-04_1430_" and the slug of the title; the bare prefix when the title has no slug.
QString siteStem(const SiteMeeting& meeting);
// "site-" and the language code, beside the stage's listed meetings folder.
QString siteFolder(const Stage& stage, const SiteMeeting& meeting);

// Brings the stage to rest, writes the five earlier meetings into the meeting's folder,
// points the stage at it and records the meeting on the made-up microphone with its live
// passages and unsettled text shown; the recording keeps running.
MainTask<StepResult> recordSiteMeeting(Stage& stage, const SiteMeeting& meeting);
// Stops that recording, removes its files and writes the finished meeting in their place:
// full-length silent audio, live and final transcript, speakers, the corrected Markdown,
// the extracts plan and the three extracts.
MainTask<StepResult> writeSiteMeeting(Stage& stage, const SiteMeeting& meeting);

} // namespace vesmar::Screenshots
