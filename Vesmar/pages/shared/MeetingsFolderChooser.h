#pragma once

#include <QObject>
#include <QUrl>

#include <functional>

namespace vesmar {

class AppSettings;
class Recorder;

// Chooses a new meetings folder in the folder dialog, for the recorder page's notice and
// the settings' meetings-folder section. Refuses while a recording starts, runs or stops or
// an import runs, before the dialog opens and again when it closes; a choice sets the
// folder (it never moves meetings) and clears a start failure about the old folder.
class MeetingsFolderChooser : public QObject {
    Q_OBJECT
public:
    MeetingsFolderChooser(AppSettings& settings, Recorder& recorder, std::function<bool()> importRunning,
                          QObject* parent = nullptr);

    bool refused() const;
    // Asks the view to open the dialog at the nearest existing folder at or above the
    // meetings folder; nothing when refused.
    Q_INVOKABLE void open();
    // Why the view's folder dialog cannot be made here; empty when it can.
    Q_INVOKABLE QString dialogProblem(QObject* dialog) const;
    // The folder the dialog gave; dropped when refused now or not a local folder.
    Q_INVOKABLE void choose(const QUrl& folder);

Q_SIGNALS:
    void dialogRequested(const QUrl& startFolder);

private:
    AppSettings& settings_;
    Recorder& recorder_;
    std::function<bool()> importRunning_;
};

} // namespace vesmar
