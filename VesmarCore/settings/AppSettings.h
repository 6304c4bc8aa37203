/*
 * Declares the object that holds the app's settings, with the small types it reports through. Each
 * property is a private field with a getter that returns a copy, a setter and a change signal, so
 * a reader keeps up by calling the getter again on the signal. The fields are filled from the
 * stored texts in the constructor and are ready as soon as it returns. The voice checks are
 * templates that reduce a voice store to one lookup function, which keeps this header free of the
 * store's type.
 */
#pragma once

#include "base/Clock.h"
#include "extracts/ExtractTemplate.h"
#include "finalpass/FinalModel.h"
#include "knowledgebase/KnowledgeBase.h"
#include "meetings/MeetingLanguageMenu.h"
#include "meetings/MeetingsFolder.h"
#include "meetings/TranscriptTypes.h"
#include "network/ModelServerConnection.h"
#include "network/NetworkGate.h"
#include "network/OffMacModel.h"
#include "recording/LiveTranscriptFile.h"
#include "settings/InterfaceLanguage.h"
#include "settings/ModelChoices.h"
#include "settings/ServerKeyStore.h"
#include "settings/ThisIsMe.h"
#include "settings/UserDefaults.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <concepts>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace vesmar {

// The three switches of the meeting notifications.
struct MeetingNotifierSwitches {
    // All three start on, as do the settings they are copied from. notificationSwitches() fills
    // them by position, so their order matters.
    bool recordingEnded = true;
    bool transcriptReady = true;
    bool extractsReady = true;
    friend bool operator==(const MeetingNotifierSwitches&, const MeetingNotifierSwitches&) = default;
};

// What the knowledge-base and server operations can fail with: a key that is needed and
// not given, or the key store's own failure. No case carries a key.
using SettingsKeyFailure = std::variant<ModelServerError, KeychainError>;
// Gives the identity of the failure held, the same as if it had not been wrapped in the variant.
ErrorIdentity errorIdentity(const SettingsKeyFailure& failure);

// What the settings need of the remembered voices.
template <class Voices>
concept RememberedVoiceLookup = requires(const Voices& voices, const QString& id) {
    { voices.unreadable() } -> std::convertible_to<bool>;
    { voices.voice(id) };
};

// The one settings object: every persisted setting as an observable property, read from
// the defaults once when made and written back under its key as it changes. Main thread.
class AppSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(vesmar::InterfaceLanguageChoice interfaceLanguage READ interfaceLanguage WRITE setInterfaceLanguage NOTIFY interfaceLanguageChanged)
    Q_PROPERTY(QString meetingsFolder READ meetingsFolder WRITE setMeetingsFolder NOTIFY meetingsFolderChanged)
    Q_PROPERTY(std::optional<QString> previousMeetingsFolder READ previousMeetingsFolder WRITE setPreviousMeetingsFolder NOTIFY previousMeetingsFolderChanged)
    Q_PROPERTY(QList<vesmar::TranscriptLanguage> recentMeetingLanguages READ recentMeetingLanguages WRITE setRecentMeetingLanguages NOTIFY recentMeetingLanguagesChanged)
    Q_PROPERTY(QStringList systemLanguages READ systemLanguages WRITE setSystemLanguages NOTIFY systemLanguagesChanged)
    Q_PROPERTY(vesmar::LiveTextDirection liveTextDirection READ liveTextDirection WRITE setLiveTextDirection NOTIFY liveTextDirectionChanged)
    Q_PROPERTY(vesmar::FinalModel finalTranscriptModel READ finalTranscriptModel WRITE setFinalTranscriptModel NOTIFY finalTranscriptModelChanged)
    Q_PROPERTY(bool compressAfterFinal READ compressAfterFinal WRITE setCompressAfterFinal NOTIFY compressAfterFinalChanged)
    Q_PROPERTY(bool notifyRecordingEnded READ notifyRecordingEnded WRITE setNotifyRecordingEnded NOTIFY notifyRecordingEndedChanged)
    Q_PROPERTY(bool notifyTranscriptReady READ notifyTranscriptReady WRITE setNotifyTranscriptReady NOTIFY notifyTranscriptReadyChanged)
    Q_PROPERTY(bool notifyExtractsReady READ notifyExtractsReady WRITE setNotifyExtractsReady NOTIFY notifyExtractsReadyChanged)
    Q_PROPERTY(std::optional<vesmar::ThisIsMe> thisIsMe READ thisIsMe WRITE setThisIsMe NOTIFY thisIsMeChanged)
    Q_PROPERTY(bool offlineMode READ offlineMode WRITE setOfflineMode NOTIFY offlineModeChanged)
    Q_PROPERTY(vesmar::ModelChoices modelChoices READ modelChoices WRITE setModelChoices NOTIFY modelChoicesChanged)
    Q_PROPERTY(std::optional<vesmar::ModelChoicesSetAside> modelChoicesSetAside READ modelChoicesSetAside WRITE setModelChoicesSetAside NOTIFY modelChoicesSetAsideChanged)
    Q_PROPERTY(bool ollamaOfferAnswered READ ollamaOfferAnswered WRITE setOllamaOfferAnswered NOTIFY ollamaOfferAnsweredChanged)
    Q_PROPERTY(std::optional<vesmar::KnowledgeBase> knowledgeBase READ knowledgeBase WRITE setKnowledgeBase NOTIFY knowledgeBaseChanged)
    Q_PROPERTY(std::optional<QString> knowledgeBaseSetAside READ knowledgeBaseSetAside WRITE setKnowledgeBaseSetAside NOTIFY knowledgeBaseSetAsideChanged)
    Q_PROPERTY(QList<vesmar::ExtractTemplate> extractTemplates READ extractTemplates WRITE setExtractTemplates NOTIFY extractTemplatesChanged)
    Q_PROPERTY(std::optional<QString> extractTemplatesSetAside READ extractTemplatesSetAside WRITE setExtractTemplatesSetAside NOTIFY extractTemplatesSetAsideChanged)
    Q_PROPERTY(std::vector<vesmar::SilencedModel> silencedModels READ silencedModels WRITE setSilencedModels NOTIFY silencedModelsChanged)

public:
    // Defined inline, so each source file that includes this header shares one key. It is made
    // during static initialisation, so another file's static object must not rely on it being
    // ready.
    static inline const QString offlineModeKey = QStringLiteral("offlineMode");
    static inline const QString modelChoicesKey = QStringLiteral("modelChoices");

    // Loads every setting; never fails. Without a gate, offline mode is kept only here.
    AppSettings(std::shared_ptr<UserDefaults> defaults, QString home, std::shared_ptr<NetworkGate> gate,
                const Clock& clock = Clock::system(), QObject* parent = nullptr);
    // The default meetings folder and the folder's location follow the given folders (the
    // home, the documents folder, the disks) instead of the system's.
    AppSettings(std::shared_ptr<UserDefaults> defaults, MeetingsFolder::Environment folders,
                std::shared_ptr<NetworkGate> gate, const Clock& clock = Clock::system(), QObject* parent = nullptr);

    // A reference into this object: copy it if it has to outlive the settings.
    const QString& home() const { return home_; }
    // Gives write access even through const settings. A text written here directly changes no
    // field and emits no signal; the object goes on with what it loaded.
    UserDefaults& defaults() const { return *defaults_; }
    // key + ".unreadable-" + the UTC time as yyyyMMddTHHmmss.
    static QString setAsideKey(const QString& key, const QDateTime& at);

    InterfaceLanguageChoice interfaceLanguage() const { return interfaceLanguage_; }
    void setInterfaceLanguage(InterfaceLanguageChoice value);
    QString meetingsFolder() const { return meetingsFolder_; }
    void setMeetingsFolder(const QString& value);
    std::optional<QString> previousMeetingsFolder() const { return previousMeetingsFolder_; }
    // The value lasts as long as this object; nothing is stored by the setter.
    void setPreviousMeetingsFolder(const std::optional<QString>& value);
    QList<TranscriptLanguage> recentMeetingLanguages() const { return recentMeetingLanguages_; }
    void setRecentMeetingLanguages(const QList<TranscriptLanguage>& value);
    QStringList systemLanguages() const { return systemLanguages_; }
    // Not loaded from the defaults: the list is empty until someone sets it.
    void setSystemLanguages(const QStringList& value);
    LiveTextDirection liveTextDirection() const { return liveTextDirection_; }
    void setLiveTextDirection(LiveTextDirection value);
    FinalModel finalTranscriptModel() const { return finalTranscriptModel_; }
    void setFinalTranscriptModel(FinalModel value);
    bool compressAfterFinal() const { return compressAfterFinal_; }
    void setCompressAfterFinal(bool value);
    bool notifyRecordingEnded() const { return notifyRecordingEnded_; }
    void setNotifyRecordingEnded(bool value);
    bool notifyTranscriptReady() const { return notifyTranscriptReady_; }
    void setNotifyTranscriptReady(bool value);
    bool notifyExtractsReady() const { return notifyExtractsReady_; }
    void setNotifyExtractsReady(bool value);
    std::optional<ThisIsMe> thisIsMe() const { return thisIsMe_; }
    void setThisIsMe(const std::optional<ThisIsMe>& value);
    bool offlineMode() const { return offlineMode_; }
    // Also passes the mode to the network gate when there is one.
    void setOfflineMode(bool value);
    ModelChoices modelChoices() const { return modelChoices_; }
    // Replaces the whole set. To change one entry, copy modelChoices(), edit the copy and set it
    // back; editing the returned copy alone has no effect.
    void setModelChoices(const ModelChoices& value);
    std::optional<ModelChoicesSetAside> modelChoicesSetAside() const { return modelChoicesSetAside_; }
    void setModelChoicesSetAside(const std::optional<ModelChoicesSetAside>& value);
    bool ollamaOfferAnswered() const { return ollamaOfferAnswered_; }
    void setOllamaOfferAnswered(bool value);
    std::optional<KnowledgeBase> knowledgeBase() const { return knowledgeBase_; }
    void setKnowledgeBase(const std::optional<KnowledgeBase>& value);
    // The defaults key that holds the unreadable text, not the text itself; absent when nothing
    // was set aside.
    std::optional<QString> knowledgeBaseSetAside() const { return knowledgeBaseSetAside_; }
    void setKnowledgeBaseSetAside(const std::optional<QString>& value);
    QList<ExtractTemplate> extractTemplates() const { return extractTemplates_; }
    void setExtractTemplates(const QList<ExtractTemplate>& value);
    // As with the knowledge base, this names the key of the copy, which holds the whole old list,
    // including the templates that did read.
    std::optional<QString> extractTemplatesSetAside() const { return extractTemplatesSetAside_; }
    void setExtractTemplatesSetAside(const std::optional<QString>& value);
    std::vector<SilencedModel> silencedModels() const { return silencedModels_; }
    void setSilencedModels(const std::vector<SilencedModel>& value);

    // A copy of the moment: it does not follow later changes of the switches.
    MeetingNotifierSwitches notificationSwitches() const;

    // Reading the stored templates: those that read, and whether all did.
    struct TemplatesRead {
        // In stored order, with the first of each identity.
        QList<ExtractTemplate> templates;
        // Stays true for a missing text and for repeats; one element dropped as unreadable makes
        // it false.
        bool allRead = true;
    };
    // Static and free of side effects on the settings: it reads and logs, while the caller decides
    // about setting aside and writing back.
    static TemplatesRead readTemplates(const std::optional<QString>& text);

    // Recent meeting languages.
    MeetingLanguageMenu languageMenu(InterfaceLanguage interface) const;
    // Puts the language first in the recent list and writes the list (also when unchanged).
    void noteRecentLanguage(TranscriptLanguage language);

    // Send warnings.
    std::optional<SendWarning> sendWarning(const SendRequest& request) const;
    void silenceWarning(const SendRequest& request);
    void unsilenceWarnings(const QString& silenceKey);
    void storeSilencedWarnings();

    // "This is me" follows the remembered voices: Nobody once its voice is gone, and the
    // voice's new name when it was renamed.
    template <RememberedVoiceLookup Voices>
    void checkThisIsMe(const Voices& voices)
    {
        // Whether the store could be read is passed apart from the lookup, because a lookup that
        // finds nothing cannot by itself tell a removed voice from a store that did not read.
        checkThisIsMe(voices.unreadable(), [&](const QString& id) -> std::optional<QString> {
            const auto voice = voices.voice(id);
            // The concept asks only that voice() can be called; here its result must also test as
            // empty or not and lead to a `name`. The name is returned as a copy, so it does not
            // depend on the local voice.
            if (!voice)
                return std::nullopt;
            return voice->name;
        });
    }
    // Hands back whatever the store's own remove() returns. Naming that call in the return type
    // also takes this overload out for a store without remove(), which the concept does not ask
    // for.
    template <RememberedVoiceLookup Voices>
    auto forgetVoice(const QString& id, Voices& voices) -> decltype(voices.remove(id))
    {
        auto removed = voices.remove(id);
        // The check comes after the removal, since before it the lookup would still find the
        // voice. A removal that failed leaves "this is me" alone.
        if (removed)
            checkThisIsMe(voices);
        return removed;
    }
    // The lookup gives the voice's present name, or nothing when there is no such voice. The one
    // passed by the template above refers to the caller's voices, so it must not be kept after the
    // call.
    void checkThisIsMe(bool voicesUnreadable, const std::function<std::optional<QString>(const QString&)>& voiceName);

    // Extract templates.
    void addExtractTemplate(const QString& name, const QString& instruction);
    void removeExtractTemplate(const QString& templateID);
    // Needed apart from the setter, which changes the list in memory without writing it.
    void storeExtractTemplates();

    // The knowledge base and its key.
    std::expected<void, SettingsKeyFailure> connectKnowledgeBase(const KnowledgeBase& base,
                                                                 const std::optional<QString>& key,
                                                                 ServerKeyStore& keys);
    void storeKnowledgeBase(const KnowledgeBase& base);
    std::expected<void, SettingsKeyFailure> disconnectKnowledgeBase(ServerKeyStore& keys);
    void changeKnowledgeBase();
    void dismissKnowledgeBaseSetAside();

    // The meetings folder.
    QString defaultMeetingsFolder() const;
    MeetingsFolder currentMeetingsFolder() const;
    FolderLocation meetingsFolderLocation() const;
    void chooseMeetingsFolder(const QString& folder);
    // The folder as the settings show it, the home folder written "~".
    QString displayPath(const QString& folder) const;

    // Model choices.
    ChosenModel chosenModel(ModelRole role, std::optional<TranscriptLanguage> language) const;
    FinalChoice finalChoice(std::optional<TranscriptLanguage> language) const;
    QString defaultModelID(ModelRole role) const;
    void setDefaultModel(ModelRole role, const QString& choiceID);
    void setLanguageModel(ModelRole role, TranscriptLanguage language, const std::optional<QString>& choiceID);
    std::expected<void, SettingsKeyFailure> addServer(const ModelServer& server, const QList<ServerModel>& models,
                                                      const std::optional<QString>& key, ServerKeyStore& keys);
    void saveServer(const ModelServer& server, const QList<ServerModel>& models);
    void replaceServerModels(const QList<ServerModel>& models, const QString& serverID, int listedCount);
    void relabelServer(const QString& serverID, const QString& label);
    // What a check of the server found it lists now; stored when it changed.
    void noteListedCount(const QString& serverID, int listedCount);
    // Removes the server, its models and the choices and silenced warnings that named it;
    // its key stays in the key store.
    void removeServer(const QString& serverID);
    // Removes the server's key when it has one, then the server; a key store failure keeps
    // the server.
    std::expected<void, SettingsKeyFailure> removeServerAndKey(const ModelServer& server, ServerKeyStore& keys);
    static QString newServerID();
    bool offersOllama() const;
    void answerOllamaOffer();
    bool acceptOllamaOffer(const QString& modelName, const QStringList& listedNames);
    void dismissModelChoicesSetAside();
    // The counterpart of setModelChoices(), which leaves the stored text untouched.
    void storeModelChoices();

Q_SIGNALS:
    // The signals carry no value: a receiver calls the getter, which already gives the new one. A
    // setter called with an equal value emits nothing, and neither does loading.
    void interfaceLanguageChanged();
    void meetingsFolderChanged();
    void previousMeetingsFolderChanged();
    void recentMeetingLanguagesChanged();
    void systemLanguagesChanged();
    void liveTextDirectionChanged();
    void finalTranscriptModelChanged();
    void compressAfterFinalChanged();
    void notifyRecordingEndedChanged();
    void notifyTranscriptReadyChanged();
    void notifyExtractsReadyChanged();
    void thisIsMeChanged();
    // Emitted before setOfflineMode() has stored the text and told the gate, so a directly
    // connected receiver has to go by offlineMode(), not by the gate's state.
    void offlineModeChanged();
    void modelChoicesChanged();
    void modelChoicesSetAsideChanged();
    void ollamaOfferAnsweredChanged();
    void knowledgeBaseChanged();
    void knowledgeBaseSetAsideChanged();
    void extractTemplatesChanged();
    void extractTemplatesSetAsideChanged();
    void silencedModelsChanged();

private:
    // Called from the constructor alone. It may also write: unreadable values are moved aside and
    // a missing meetings folder gets its default.
    void load();
    void writeFlag(const QString& key, bool value);

    // Must not be null: load() uses it without a check.
    std::shared_ptr<UserDefaults> defaults_;
    // Has to stay above home_, which is initialised from it; members are initialised in the order
    // they are declared, whatever the constructor's list says.
    MeetingsFolder::Environment folders_;
    // The same home as in folders_, kept so that home() can return it by reference.
    QString home_;
    // May be null, so each use checks it first.
    std::shared_ptr<NetworkGate> gate_;
    // A reference, not a copy: a clock passed by the caller has to live at least as long as the
    // settings.
    const Clock& clock_;

    InterfaceLanguageChoice interfaceLanguage_ = InterfaceLanguageChoice::system;
    // Has no default here; load() fills it from a stored, non-empty text or with the default
    // folder.
    QString meetingsFolder_;
    std::optional<QString> previousMeetingsFolder_;
    QList<TranscriptLanguage> recentMeetingLanguages_;
    QStringList systemLanguages_;
    // This default and those below match what load() falls back to for a missing text; change both
    // together.
    LiveTextDirection liveTextDirection_ = LiveTextDirection::newestAtBottom;
    FinalModel finalTranscriptModel_ = FinalModel::largeV3;
    bool compressAfterFinal_ = false;
    bool notifyRecordingEnded_ = true;
    bool notifyTranscriptReady_ = true;
    bool notifyExtractsReady_ = true;
    std::optional<ThisIsMe> thisIsMe_;
    // Starts on and is turned off only by a stored "false" or by the setter.
    bool offlineMode_ = true;
    ModelChoices modelChoices_;
    // Unlike the other two set-aside notices, this one has a stored text of its own and so can
    // come back at a later start.
    std::optional<ModelChoicesSetAside> modelChoicesSetAside_;
    bool ollamaOfferAnswered_ = false;
    std::optional<KnowledgeBase> knowledgeBase_;
    // Set by load() only in the run that moved the value aside; the next start does not read it
    // back, though the copy remains in the defaults.
    std::optional<QString> knowledgeBaseSetAside_;
    QList<ExtractTemplate> extractTemplates_;
    // Lasts for this run in the same way.
    std::optional<QString> extractTemplatesSetAside_;
    std::vector<SilencedModel> silencedModels_;
};

} // namespace vesmar
