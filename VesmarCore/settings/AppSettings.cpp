/*
 * Loads the stored settings into fields when the object is made, then changes them through setters
 * that notify their readers. The setters come in two kinds: some also write their text to the
 * defaults, others change just the field and emit the signal, so the stored text stays as it was.
 * Loading repairs what it cannot read: the old text is copied to a key of its own, then the part
 * that did read replaces it. Offline mode also goes to the network gate, both on loading and on
 * each call of its setter.
 */
#include "AppSettings.h"
#include "SettingsKeys.h"

#include "base/Json.h"
#include "base/Log.h"

#include <QJsonArray>
#include <QSet>

namespace vesmar {

namespace {

using namespace settingsKeys;

// Flags are stored as these exact texts; any other text counts as unreadable and leaves the flag
// at its default.
const QString kTrue = QStringLiteral("true");
const QString kFalse = QStringLiteral("false");

// Sets a property and tells its readers, only when the value changed.
template <class T>
bool assign(T& field, const T& value, AppSettings* owner, void (AppSettings::*changed)())
{
    // The field is set before the signal goes out, so a reader that calls the getter from its slot
    // gets the new value.
    if (field == value)
        return false;
    field = value;
    Q_EMIT(owner->*changed)();
    return true;
}

// Writes the same two names readTemplates() looks for; a template's identity is not stored.
QString templatesText(const QList<ExtractTemplate>& templates)
{
    QJsonArray array;
    for (const ExtractTemplate& t : templates)
        array.append(QJsonObject{{QStringLiteral("name"), t.name}, {QStringLiteral("instruction"), t.instruction}});
    return QString::fromUtf8(json::serialize(array, json::Style::compact));
}

} // namespace

ErrorIdentity errorIdentity(const SettingsKeyFailure& failure)
{
    return std::visit([](const auto& f) { return errorIdentity(f); }, failure);
}

namespace {

// Takes over the system's folders and replaces the home alone.
MeetingsFolder::Environment systemFoldersWithHome(QString home)
{
    MeetingsFolder::Environment folders = MeetingsFolder::Environment::system();
    folders.home = std::move(home);
    return folders;
}

} // namespace

AppSettings::AppSettings(std::shared_ptr<UserDefaults> defaults, QString home, std::shared_ptr<NetworkGate> gate,
                         const Clock& clock, QObject* parent)
    : AppSettings(std::move(defaults), systemFoldersWithHome(std::move(home)), std::move(gate), clock, parent)
{
}

AppSettings::AppSettings(std::shared_ptr<UserDefaults> defaults, MeetingsFolder::Environment folders,
                         std::shared_ptr<NetworkGate> gate, const Clock& clock, QObject* parent)
    : QObject(parent)
    , defaults_(std::move(defaults))
    , folders_(std::move(folders))
    , home_(folders_.home)
    , gate_(std::move(gate))
    , clock_(clock)
{
    // Runs last, because it needs the defaults, the folders, the gate and the clock in place.
    load();
}

QString AppSettings::setAsideKey(const QString& key, const QDateTime& at)
{
    // The time is turned to UTC first, so the key does not depend on the computer's time zone.
    return key + QStringLiteral(".unreadable-") + at.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
}

// No stored text is a normal empty list with allRead true; text that is not a JSON array gives an
// empty list with allRead false; otherwise each element is judged alone, and one bad element does
// not cost the others.
AppSettings::TemplatesRead AppSettings::readTemplates(const std::optional<QString>& text)
{
    if (!text)
        return {};
    const auto array = json::parseArray(text->toUtf8());
    if (!array) {
        qCWarning(coreLog, "Extract templates do not read");
        return {{}, false};
    }
    const QJsonArray& elements = *array;
    QList<ExtractTemplate> kept;
    for (const QJsonValue& element : elements) {
        const QJsonObject o = element.toObject();
        const auto name = json::readString(o.value(QStringLiteral("name")));
        const auto instruction = json::readString(o.value(QStringLiteral("instruction")));
        // toObject() gives an empty object for anything that is not one, so reading the names
        // before this check does no harm.
        if (!element.isObject() || !name || !instruction)
            continue;
        if (auto t = ExtractTemplate::make(*name, *instruction))
            kept.append(*t);
    }
    TemplatesRead result;
    // Compared before repeats are dropped: 5 stored and 4 kept means one did not read, while 5
    // kept with two alike still counts as all read.
    if (kept.size() < elements.size()) {
        qCWarning(coreLog, "Extract templates: %lld do not read", static_cast<long long>(elements.size() - kept.size()));
        result.allRead = false;
    }
    // Of several with one identity only the first; a repeat alone is no read failure.
    QSet<QString> ids;
    for (const ExtractTemplate& t : kept) {
        if (!ids.contains(t.id())) {
            ids.insert(t.id());
            result.templates.append(t);
        }
    }
    return result;
}

// Fields are set directly, without assign(), so loading emits no signal. Each setting falls back
// on its own, and one that does not read never stops those after it.
void AppSettings::load()
{
    const auto text = [&](const QString& key) { return defaults_->stringForKey(key); };

    // Offline unless the stored text says exactly "false".
    const auto offline = text(offlineModeKey);
    // A missing setting, or one such as "FALSE", leaves offline mode on: damage to the stored text
    // cannot open the network.
    if (offline && *offline == kFalse) {
        offlineMode_ = false;
    } else {
        offlineMode_ = true;
        if (offline && *offline != kTrue)
            qCInfo(coreLog, "Offline mode setting does not read; offline mode stays on");
    }

    silencedModels_ = SilencedModel::readList(text(QStringLiteral("silencedSendWarnings")));

    // Each unreadable value: copy it aside first, so it survives any later failure.
    const auto templatesStored = text(kExtractTemplates);
    TemplatesRead templates = readTemplates(templatesStored);
    extractTemplates_ = templates.templates;
    if (!templates.allRead && templatesStored) {
        const QString aside = setAsideKey(kExtractTemplates, clock_.now());
        defaults_->setString(aside, *templatesStored);
        // Stores what was kept, so the next start reads a whole list and sets nothing aside again.
        // Repeats alone do not lead here and stay in the stored text.
        defaults_->setString(kExtractTemplates, templatesText(templates.templates));
        qCWarning(coreLog, "Extract templates do not all read; the stored value is kept aside");
        extractTemplatesSetAside_ = aside;
    }

    const auto choicesStored = text(modelChoicesKey);
    const ModelChoices::ReadResult choices = ModelChoices::read(choicesStored);
    // Either nothing could be read or some entries were skipped; both set the whole stored text
    // aside, the second keeps the entries that did read.
    if (!choices.choices || choices.skipped > 0) {
        const QString aside = setAsideKey(modelChoicesKey, clock_.now());
        if (choicesStored)
            defaults_->setString(aside, *choicesStored);
        modelChoices_ = choices.choices.value_or(ModelChoices{});
        // When the rescued choices give no text the key is removed, otherwise the next start would
        // meet the unreadable value again.
        if (const auto written = modelChoices_.jsonText())
            defaults_->setString(modelChoicesKey, *written);
        else
            defaults_->removeObject(modelChoicesKey);
        qCWarning(coreLog, "Saved models do not all read; the stored value is kept aside and the rest kept");
        // The flag is taken from the rescued choices, so it tells whether no server was left after
        // the loss.
        modelChoicesSetAside_ = ModelChoicesSetAside{aside, modelChoices_.servers.isEmpty()};
        // Stored as well, so the notice outlives this run: a later start whose choices all read
        // takes it from here in the other branch.
        defaults_->setString(kModelChoicesSetAside, modelChoicesSetAside_->storedText());
    } else {
        modelChoices_ = *choices.choices;
        modelChoicesSetAside_ = ModelChoicesSetAside::read(text(kModelChoicesSetAside));
    }

    const auto baseStored = text(kKnowledgeBase);
    const KnowledgeBase::ReadResult base = KnowledgeBase::read(baseStored);
    knowledgeBase_ = base.base;
    if (base.unreadable && baseStored) {
        const QString aside = setAsideKey(kKnowledgeBase, clock_.now());
        defaults_->setString(aside, *baseStored);
        // A single value has no readable part to write back, so the key goes and the next start
        // finds no base.
        defaults_->removeObject(kKnowledgeBase);
        qCWarning(coreLog,
                  "The knowledge base does not read; the stored value is kept aside and no base is connected");
        knowledgeBaseSetAside_ = aside;
    }

    // The gate gets the mode before the constructor returns, so whoever uses the object next finds
    // the two in agreement.
    if (gate_)
        gate_->setOffline(offlineMode_);

    interfaceLanguage_ = interfaceLanguageChoiceFromRaw(text(kInterfaceLanguage).value_or(QString()))
                             .value_or(InterfaceLanguageChoice::system);
    recentMeetingLanguages_ = MeetingLanguageMenu::parseRecent(text(kRecentMeetingLanguages));
    // A missing or unknown text gives newestAtBottom, just as the model below falls back to
    // largeV3.
    liveTextDirection_ = text(kLiveTextDirection) == QStringLiteral("newestAtTop") ? LiveTextDirection::newestAtTop
                                                                                  : LiveTextDirection::newestAtBottom;
    finalTranscriptModel_ = text(kFinalTranscriptModel) == QStringLiteral("turbo") ? FinalModel::turbo
                                                                                  : FinalModel::largeV3;
    // The comparison decides the default: `== kTrue` keeps a flag off when nothing is stored, `!=
    // kFalse` keeps it on. Swapping one for the other changes what a new user gets.
    compressAfterFinal_ = text(kCompressAfterFinal) == kTrue;
    notifyRecordingEnded_ = text(kNotifyRecordingEnded) != kFalse;
    notifyTranscriptReady_ = text(kNotifyTranscriptReady) != kFalse;
    notifyExtractsReady_ = text(kNotifyExtractsReady) != kFalse;
    thisIsMe_ = ThisIsMe::read(text(kThisIsMe));
    ollamaOfferAnswered_ = text(kOllamaOfferAnswered) == kTrue;

    const auto folder = text(kMeetingsFolder);
    if (folder && !folder->isEmpty()) {
        meetingsFolder_ = *folder;
    } else {
        meetingsFolder_ = defaultMeetingsFolder();
        // Written at once, so later starts read this folder and do not work out the default again.
        defaults_->setString(kMeetingsFolder, MeetingsFolder::storedPath(meetingsFolder_));
    }
}

void AppSettings::writeFlag(const QString& key, bool value)
{
    defaults_->setString(key, value ? kTrue : kFalse);
}

void AppSettings::setInterfaceLanguage(InterfaceLanguageChoice value)
{
    assign(interfaceLanguage_, value, this, &AppSettings::interfaceLanguageChanged);
    // Written even when the value did not change, so choosing the default still leaves an explicit
    // text behind.
    defaults_->setString(kInterfaceLanguage, rawValue(value));
}

void AppSettings::setMeetingsFolder(const QString& value)
{
    // The new folder is not written to the defaults here; a caller that wants it to last has to
    // store it too.
    assign(meetingsFolder_, value, this, &AppSettings::meetingsFolderChanged);
}

void AppSettings::setPreviousMeetingsFolder(const std::optional<QString>& value)
{
    // Kept in memory alone: load() does not read it, so it is empty at each start.
    assign(previousMeetingsFolder_, value, this, &AppSettings::previousMeetingsFolderChanged);
}

void AppSettings::setRecentMeetingLanguages(const QList<TranscriptLanguage>& value)
{
    assign(recentMeetingLanguages_, value, this, &AppSettings::recentMeetingLanguagesChanged);
}

void AppSettings::setSystemLanguages(const QStringList& value)
{
    assign(systemLanguages_, value, this, &AppSettings::systemLanguagesChanged);
}

void AppSettings::setLiveTextDirection(LiveTextDirection value)
{
    assign(liveTextDirection_, value, this, &AppSettings::liveTextDirectionChanged);
    defaults_->setString(kLiveTextDirection, rawValue(value));
}

void AppSettings::setFinalTranscriptModel(FinalModel value)
{
    assign(finalTranscriptModel_, value, this, &AppSettings::finalTranscriptModelChanged);
    defaults_->setString(kFinalTranscriptModel, rawValue(value));
}

void AppSettings::setCompressAfterFinal(bool value)
{
    assign(compressAfterFinal_, value, this, &AppSettings::compressAfterFinalChanged);
    writeFlag(kCompressAfterFinal, value);
}

void AppSettings::setNotifyRecordingEnded(bool value)
{
    assign(notifyRecordingEnded_, value, this, &AppSettings::notifyRecordingEndedChanged);
    writeFlag(kNotifyRecordingEnded, value);
}

void AppSettings::setNotifyTranscriptReady(bool value)
{
    assign(notifyTranscriptReady_, value, this, &AppSettings::notifyTranscriptReadyChanged);
    writeFlag(kNotifyTranscriptReady, value);
}

void AppSettings::setNotifyExtractsReady(bool value)
{
    assign(notifyExtractsReady_, value, this, &AppSettings::notifyExtractsReadyChanged);
    writeFlag(kNotifyExtractsReady, value);
}

void AppSettings::setThisIsMe(const std::optional<ThisIsMe>& value)
{
    assign(thisIsMe_, value, this, &AppSettings::thisIsMeChanged);
    // Nobody is stored as a missing key, not as an empty text.
    if (value)
        defaults_->setString(kThisIsMe, value->jsonText());
    else
        defaults_->removeObject(kThisIsMe);
}

// Storing and telling the gate do not depend on a change, so a repeated call with the same value
// sets both again.
void AppSettings::setOfflineMode(bool value)
{
    assign(offlineMode_, value, this, &AppSettings::offlineModeChanged);
    writeFlag(offlineModeKey, value);
    if (gate_)
        gate_->setOffline(value);
}

void AppSettings::setModelChoices(const ModelChoices& value)
{
    // Changes the field and notifies; the stored choices stay as they were.
    assign(modelChoices_, value, this, &AppSettings::modelChoicesChanged);
}

void AppSettings::setModelChoicesSetAside(const std::optional<ModelChoicesSetAside>& value)
{
    assign(modelChoicesSetAside_, value, this, &AppSettings::modelChoicesSetAsideChanged);
}

void AppSettings::setOllamaOfferAnswered(bool value)
{
    assign(ollamaOfferAnswered_, value, this, &AppSettings::ollamaOfferAnsweredChanged);
}

void AppSettings::setKnowledgeBase(const std::optional<KnowledgeBase>& value)
{
    assign(knowledgeBase_, value, this, &AppSettings::knowledgeBaseChanged);
}

void AppSettings::setKnowledgeBaseSetAside(const std::optional<QString>& value)
{
    assign(knowledgeBaseSetAside_, value, this, &AppSettings::knowledgeBaseSetAsideChanged);
}

void AppSettings::setExtractTemplates(const QList<ExtractTemplate>& value)
{
    assign(extractTemplates_, value, this, &AppSettings::extractTemplatesChanged);
}

void AppSettings::setExtractTemplatesSetAside(const std::optional<QString>& value)
{
    assign(extractTemplatesSetAside_, value, this, &AppSettings::extractTemplatesSetAsideChanged);
}

void AppSettings::setSilencedModels(const std::vector<SilencedModel>& value)
{
    assign(silencedModels_, value, this, &AppSettings::silencedModelsChanged);
}

MeetingNotifierSwitches AppSettings::notificationSwitches() const
{
    // Filled by position: three bools in the wrong order would still compile, so this must follow
    // the order of the struct's fields.
    return {notifyRecordingEnded_, notifyTranscriptReady_, notifyExtractsReady_};
}

} // namespace vesmar
