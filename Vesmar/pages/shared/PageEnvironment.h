#pragma once

#include "audio/AudioPlayback.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QObject>
#include <QPointer>
#include <QStringList>

namespace vesmar {

// Shows files in the file manager. The second argument is called on the main thread, later,
// when nothing could show them, so the view that asked can say so.
using RevealFiles = std::function<void(const QStringList& paths, std::function<void()> failed)>;

// Shows the files for a view that says when nothing could: a failure sets its flag and runs
// changed, and the next ask clears the flag first. The flag belongs to owner.
inline void revealNotingFailure(const RevealFiles& reveal, const QStringList& paths, QObject* owner, bool& failed,
                                const std::function<void()>& changed)
{
    if (!reveal || paths.isEmpty())
        return;
    if (std::exchange(failed, false))
        changed();
    reveal(paths, [alive = QPointer<QObject>(owner), &failed, changed] {
        if (alive) {
            failed = true;
            changed();
        }
    });
}

class KnowledgeBaseSync;
class SettingsPaneSelection;
class SpeakersModel;
struct CorrectionPreview;
struct ExtractsPreview;

// The optional services a page's presenters find around them. An absent value switches off
// only what depends on it; the application fills in its own, the screenshot tour replaces
// some (the playback opener, the forced previews, the selection drawn by the rows).
struct PageEnvironment {
    // How a meeting page opens a recording for playback; absent: the system playback.
    std::optional<AudioPlaybackOpener> openAudioPlayback;
    // Forced transcript and extracts states of the tour.
    std::shared_ptr<const CorrectionPreview> correctionPreview;
    std::shared_ptr<const ExtractsPreview> extractsPreview;
    // The sidebar's rows draw the selected look themselves (the tour's images).
    bool drawsOwnSelection = false;
    SpeakersModel* speakers = nullptr;
    KnowledgeBaseSync* knowledgeBase = nullptr;
    // The selected pane of the settings window, and how to open that window.
    SettingsPaneSelection* settingsPane = nullptr;
    std::function<void()> openSettings;
    RevealFiles revealFiles;
    // The tour's pictures of a meeting page's files menu: the page opens with it shown.
    bool filesMenuShown = false;
};

} // namespace vesmar
