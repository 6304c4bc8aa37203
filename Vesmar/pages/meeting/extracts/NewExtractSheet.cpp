/*
 * Holds the draft of one custom extract and turns it into a Prepared value for the onPrepare
 * callback. Every change to the draft runs through edit, so a single changed signal covers all
 * properties; the derived ones, such as invalidText and canPrepare, are worked out on each read
 * instead of being stored. A call to prepare either hands the draft over at once or raises
 * asksReplace, and answerReplace then finishes or drops the request. The settings are only read
 * here; saving a template is left to whoever receives the Prepared value.
 */
#include "pages/meeting/extracts/NewExtractSheet.h"

#include "extracts/ExtractTemplate.h"
#include "meetings/MeetingTitle.h"
#include "pages/meeting/extracts/ExtractsModelOptions.h"
#include "settings/AppSettings.h"
#include "texts/Texts.h"

#include <algorithm>

namespace vesmar {

NewExtractSheet::NewExtractSheet(AppSettings& settings, std::function<void(const Prepared&)> onPrepare,
                                 std::function<void()> onCancel, QObject* parent)
    : QObject(parent), settings_(settings), onPrepare_(std::move(onPrepare)), onCancel_(std::move(onCancel))
{
    // The model entries, the set-aside hint and canPrepare read the settings on each call, so a
    // settings change has to be passed on as the sheet's own signal or the view would keep showing
    // old values.
    for (const auto signal : {&AppSettings::modelChoicesChanged, &AppSettings::offlineModeChanged,
                              &AppSettings::extractTemplatesSetAsideChanged, &AppSettings::extractTemplatesChanged})
        connect(&settings_, signal, this, &NewExtractSheet::changed);
}

void NewExtractSheet::edit(const std::function<void()>& change)
{
    change();
    Q_EMIT changed();
}

void NewExtractSheet::reset()
{
    // One edit for all fields, so listeners hear a single signal once the form is complete and do
    // not see a half-cleared one.
    edit([this] {
        name_.clear();
        instruction_.clear();
        saveTemplate_ = false;
        asksReplace_ = false;
        model_ = settings_.defaultModelID(ModelRole::extracts);
    });
}

void NewExtractSheet::setName(const QString& name)
{
    // The question whether to replace belongs to the name it was asked for, so a new name
    // withdraws it. Writing back the same name does nothing and leaves the question standing.
    if (name != name_)
        edit([&] { name_ = name; asksReplace_ = false; });
}

void NewExtractSheet::setInstruction(const QString& instruction)
{
    if (instruction != instruction_)
        edit([&] { instruction_ = instruction; });
}

void NewExtractSheet::setModel(const QString& model)
{
    if (model != model_)
        edit([&] { model_ = model; });
}

void NewExtractSheet::setSaveTemplate(bool on)
{
    if (on != saveTemplate_)
        edit([&] { saveTemplate_ = on; asksReplace_ = false; });
}

QVariantList NewExtractSheet::modelEntries() const
{
    QVariantList entries;
    // Models that cannot be used offline stay in the list, disabled and with a changed label, so a
    // chosen one does not vanish from the picker.
    for (const ExtractsModelOption& option : ExtractsModelOption::options(settings_))
        entries.append(QVariantMap{
            {"text", option.unavailable ? localizedFormat("models.unavailableOfflineChoice", {option.name}) : option.name},
            {"value", option.id()},
            {"enabled", !option.unavailable}});
    return entries;
}

std::optional<ExtractDefinition> NewExtractSheet::definition() const
{
    return ExtractDefinition::custom(name_, instruction_);
}

QString NewExtractSheet::invalidText() const
{
    // Only two truly empty fields count as untouched. A name of blanks counts as typed: it skips
    // the name checks below, being empty once trimmed, and ends at the general text.
    if (definition() || (name_.isEmpty() && instruction_.isEmpty()))
        return {};
    // A name that is there but cannot be used says why before a missing instruction does.
    const QString name = name_.trimmed();
    if (!name.isEmpty()) {
        const auto slug = MeetingTitle::slug(name);
        // Compared in lower case, so a name that differs from a reserved ID only in its capitals
        // is caught too.
        if (slug && reservedExtractIDs().contains(slug->toLower()))
            return localizedFormat(QStringLiteral("extracts.nameReserved"), name);
        if (!slug) {
            // No letter or digit at all, or a word the file names keep for themselves.
            const bool hasWord = std::any_of(name.begin(), name.end(), [](QChar c) { return c.isLetterOrNumber(); });
            return hasWord ? localizedFormat(QStringLiteral("extracts.nameUnusable"), name)
                           : localizedText(QStringLiteral("extracts.nameNoIdentifier"));
        }
    }
    return localizedText(QStringLiteral("extracts.newInvalid"));
}

bool NewExtractSheet::showsSetAside() const
{
    return settings_.extractTemplatesSetAside().has_value();
}

bool NewExtractSheet::canPrepare() const
{
    // The model is looked up afresh by its ID, so a saved choice that is no longer listed, or that
    // offline mode rules out, blocks preparing even when the texts are fine.
    const auto chosen = ExtractsModelOption::find(ExtractsModelOption::options(settings_), model_);
    return definition() && chosen && !chosen->unavailable;
}

QString NewExtractSheet::replaceQuestion() const
{
    const auto made = definition();
    return made ? localizedFormat("extracts.replaceTemplate", {made->name}) : QString();
}

// The pending question goes before the callback runs. The typed texts stay until reset is called.
void NewExtractSheet::cancel()
{
    edit([this] { asksReplace_ = false; });
    if (onCancel_)
        onCancel_();
}

void NewExtractSheet::prepare()
{
    const auto made = definition();
    if (!canPrepare() || !made)
        return;
    if (saveTemplate_) {
        const QString id = ExtractTemplate{made->name, made->instruction}.id();
        const QList<ExtractTemplate> saved = settings_.extractTemplates();
        // Another template under this name would be replaced: ask first.
        const bool taken = std::any_of(saved.begin(), saved.end(), [&](const ExtractTemplate& t) {
            // An identical template is no clash: saving the same name and instruction again asks
            // nothing, while the same ID with another instruction does.
            return t.id() == id && !(t.name == made->name && t.instruction == made->instruction);
        });
        if (taken) {
            edit([this] { asksReplace_ = true; });
            return;
        }
    }
    hand();
}

void NewExtractSheet::answerReplace(bool replace)
{
    // An answer counts once. The flag is cleared before hand runs, so a second click finds no open
    // question and does not hand the extract over twice.
    if (!asksReplace_)
        return;
    edit([this] { asksReplace_ = false; });
    if (replace)
        hand();
}

// Checks everything again instead of relying on prepare, since settings can change while the
// question is open. If offline mode has ruled the model out by then, the question closes and
// nothing is handed over.
void NewExtractSheet::hand()
{
    const auto made = definition();
    const auto chosen = ExtractsModelOption::find(ExtractsModelOption::options(settings_), model_);
    if (made && chosen && !chosen->unavailable && onPrepare_)
        onPrepare_({*made, chosen->model, saveTemplate_});
}

} // namespace vesmar
