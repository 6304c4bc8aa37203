#pragma once

#include "pages/settings/ThisIsMeSection.h"
#include "pages/shared/PageEnvironment.h"
#include "settings/InterfaceLanguage.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace vesmar {

class AppSettings;
class MeetingNotifier;
class Recorder;
class RememberedVoices;

// The General pane of the settings window: interface language, live transcript order, the
// meetings folder, who "this is me" is, compression after the final pass and the
// notification switches. Every control writes a setting at once; nothing is kept here.
class GeneralPanePresenter : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList languageEntries READ languageEntries CONSTANT)
    Q_PROPERTY(QString interfaceLanguage READ interfaceLanguage NOTIFY changed)
    Q_PROPERTY(QVariantList liveTextEntries READ liveTextEntries CONSTANT)
    Q_PROPERTY(QString liveText READ liveText NOTIFY changed)
    Q_PROPERTY(bool compress READ compress NOTIFY changed)
    // Meetings folder.
    Q_PROPERTY(QString folderPath READ folderPath NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool importing READ importing NOTIFY changed)
    // Notices under the folder (NoticeRow maps): the old folder, then where the folder lies,
    // then that a folder asked to be shown was not.
    Q_PROPERTY(QVariantList folderNotices READ folderNotices NOTIFY changed)
    // Notifications.
    Q_PROPERTY(bool notifyRecordingEnded READ notifyRecordingEnded NOTIFY changed)
    Q_PROPERTY(bool notifyTranscriptReady READ notifyTranscriptReady NOTIFY changed)
    Q_PROPERTY(bool notifyExtractsReady READ notifyExtractsReady NOTIFY changed)
    // Empty, or the NoticeRow map saying notifications are not shown.
    Q_PROPERTY(QVariantMap permissionNotice READ permissionNotice NOTIFY changed)
    Q_PROPERTY(vesmar::ThisIsMeSection* thisIsMe READ thisIsMe CONSTANT)
    // The meetings-folder chooser whose dialog the pane shows; none in hosts without one.
    Q_PROPERTY(QObject* folderChooser READ folderChooser CONSTANT)

public:
    struct Services {
        // Whether an audio import runs; tell the pane through importChanged().
        std::function<bool()> importRunning;
        // Opens the meetings-folder chooser, which asks for a folder and refuses while busy.
        std::function<void()> changeFolder;
        // Goes back to a folder through the same chooser (no dialog).
        std::function<void(const QString& folder)> useFolder;
        // The chooser behind both, for its dialog.
        QObject* folderChooser = nullptr;
        RevealFiles revealFiles;
        // Opens the desktop's notification settings (false: nothing opened); absent: the
        // notice says where to look.
        std::function<bool()> openNotificationSettings;
    };

    GeneralPanePresenter(AppSettings& settings, Recorder& recorder, MeetingNotifier* notifier,
                         RememberedVoices* voices, InterfaceLanguage systemLanguage, Services services,
                         QObject* parent = nullptr);

    QVariantList languageEntries() const;
    QString interfaceLanguage() const;
    QVariantList liveTextEntries() const;
    QString liveText() const;
    bool compress() const;
    QString folderPath() const;
    bool busy() const;
    bool importing() const;
    QVariantList folderNotices() const;
    bool notifyRecordingEnded() const;
    bool notifyTranscriptReady() const;
    bool notifyExtractsReady() const;
    QVariantMap permissionNotice() const;
    ThisIsMeSection* thisIsMe() const { return thisIsMe_; }

    Q_INVOKABLE void setInterfaceLanguage(const QString& value);
    Q_INVOKABLE void setLiveText(const QString& value);
    Q_INVOKABLE void setCompress(bool on);
    // "recordingEnded", "transcriptReady" or "extractsReady".
    Q_INVOKABLE void setNotify(const QString& which, bool on);
    // The folder buttons and the notices' buttons: "showFolder", "changeFolder", "useOld",
    // "showOld", "openNotificationSettings".
    Q_INVOKABLE void act(const QString& action, const QString& argument = {});
    // The pane came on screen or went away.
    Q_INVOKABLE void shown();
    Q_INVOKABLE void hidden();

    // The application became active: notification permission is read again while shown.
    void becameActive();
    void importChanged() { Q_EMIT changed(); }

Q_SIGNALS:
    void changed();

private:
    AppSettings& settings_;
    Recorder& recorder_;
    MeetingNotifier* notifier_;
    InterfaceLanguage systemLanguage_;
    QObject* folderChooser() const { return services_.folderChooser; }
    Services services_;
    ThisIsMeSection* thisIsMe_;
    bool shown_ = false;
    // What the pane asked the desktop to open and nothing opened, until asked again or hidden.
    bool revealFailed_ = false;
    // The meetings folder was missing when it was asked to be shown.
    enum class MissingFolder { notMadeYet, notFound };
    std::optional<MissingFolder> missingFolder_;
    bool settingsOpenFailed_ = false;
};

} // namespace vesmar
