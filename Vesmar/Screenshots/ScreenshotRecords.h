#pragma once

#include "app/MainWindowPresenter.h"
#include "base/ErrorLog.h"
#include "base/MainTask.h"
#include "pages/meeting/extracts/ExtractsPreview.h"
#include "pages/shared/CorrectionPreview.h"
#include "settings/InterfaceLanguage.h"

#include <QString>

#include <expected>
#include <functional>
#include <optional>
#include <variant>

namespace vesmar::Screenshots {

class Stage;

// What a step shows: the main window or one pane, sheet or dialog drawn alone.
enum class Window {
    main,
    settings,
    consent,
    interrupted,
    importSheet,
    audioSheet,
    privacySettings,
    privacySettingsLimited,
    sendWarning,
    modelsSettings,
    addServer,
    serverModels,
    languageModels,
    newExtract,
    speakersSheet,
    nameVoice,
    segmentPerson,
    ollamaOffer,
    removalQuestion,
    deleteSheet,
    knowledgeBaseSettings,
    knowledgeBaseConnect,
};
QString windowName(Window window);

// The failures the tour itself raises. The text form is the case name with its values in
// parentheses: timeout("the speech model"), stateNotReached(step: "02", reason: "…").
struct ScreenshotError {
    struct NoBitmap {
        QString step;
    };
    struct NoPNG {
        QString step;
    };
    struct Timeout {
        QString awaited;
    };
    struct Unexpected {
        QString what;
    };
    struct NoFileIdentity {
        QString path;
    };
    struct StateNotReached {
        QString step;
        QString reason;
    };
    std::variant<NoBitmap, NoPNG, Timeout, Unexpected, NoFileIdentity, StateNotReached> value;

    static ScreenshotError noBitmap(QString step) { return {NoBitmap{std::move(step)}}; }
    static ScreenshotError noPNG(QString step) { return {NoPNG{std::move(step)}}; }
    static ScreenshotError timeout(QString awaited) { return {Timeout{std::move(awaited)}}; }
    static ScreenshotError unexpected(QString what) { return {Unexpected{std::move(what)}}; }
    static ScreenshotError noFileIdentity(QString path) { return {NoFileIdentity{std::move(path)}}; }
    static ScreenshotError stateNotReached(QString step, QString reason)
    {
        return {StateNotReached{std::move(step), std::move(reason)}};
    }

    QString textForm() const;
};

// Any failure that ends a run: the tour's own, or a file or core failure in its own text form.
struct ScreenshotFailure {
    std::variant<ScreenshotError, QString> value;

    ScreenshotFailure(ScreenshotError error) : value(std::move(error)) {}
    // A failure of the file system: the log text and the system's description.
    static ScreenshotFailure of(const PosixError& error);
    // A core failure, by its log text.
    template <LoggableError E>
    static ScreenshotFailure of(const E& error)
    {
        return ScreenshotFailure(errorLogText(error));
    }
    static ScreenshotFailure file(const QString& path, const QString& problem);

    QString textForm() const;
    const ScreenshotError* tourError() const { return std::get_if<ScreenshotError>(&value); }

private:
    explicit ScreenshotFailure(QString text) : value(std::move(text)) {}
};

using StepResult = std::expected<void, ScreenshotFailure>;
using StepAction = std::function<MainTask<StepResult>(Stage&)>;

inline std::unexpected<ScreenshotFailure> unexpected(QString what)
{
    return std::unexpected(ScreenshotFailure(ScreenshotError::unexpected(std::move(what))));
}
inline std::unexpected<ScreenshotFailure> timeout(QString awaited)
{
    return std::unexpected(ScreenshotFailure(ScreenshotError::timeout(std::move(awaited))));
}

// One scripted shot. A step whose name ends in "-en" is shown in English, the others in Polish.
struct Step {
    QString name;
    InterfaceLanguage language = InterfaceLanguage::pl;
    Window window = Window::main;
    // The main window only: draw the view the previous step left, in its present state.
    bool keepsView = false;
    SidebarItem selection;
    // Forced states of the meeting page's transcript and extracts; none: as the files say.
    std::optional<CorrectionPreview> correction;
    std::optional<ExtractsPreview> extracts;
    // The length the stub playback of a meeting page reports.
    double recordingLength = 3130;
    // The meeting page opens with its files menu shown.
    bool filesMenu = false;
    // Brings the stage into the shot's state and checks it got there; may be empty.
    StepAction advance;
    // Runs after the image is written, to undo what later steps must not see.
    StepAction after;
};

// A step of the static tables: the language from the name, the recorder selected.
Step step(QString name, Window window, StepAction advance = {});
// The same step with what runs after its image.
Step withAfter(Step step, StepAction after);
// The same step with the meeting page's files menu shown.
Step withFilesMenu(Step step);

} // namespace vesmar::Screenshots
