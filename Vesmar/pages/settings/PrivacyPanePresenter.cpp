/*
 * Turns the settings, the recorder's consent date and the remembered voices into text and rows for
 * a pane, and passes the user's actions back. Almost everything is read afresh on each call, so
 * the one changed signal, forwarded from all three sources, is enough to refresh the pane.
 * Removing a voice takes two steps: askToRemoveVoice keeps its id and name, then confirmRemoval
 * hands the id to the settings or cancelRemoval drops it. voices_ may be null, and each use checks
 * for that first.
 */
#include "pages/settings/PrivacyPanePresenter.h"

#include "pages/shared/Recorder.h"
#include "settings/AppSettings.h"
#include "speakers/RememberedVoices.h"
#include "texts/Formats.h"
#include "texts/SpaceMessages.h"
#include "texts/Texts.h"

namespace vesmar {

PrivacyPanePresenter::PrivacyPanePresenter(AppSettings& settings, Recorder& recorder, RememberedVoices* voices,
                                           QTimeZone zone, QObject* parent)
    : QObject(parent)
    , settings_(settings)
    , recorder_(recorder)
    , voices_(voices)
    , zone_(std::move(zone))
{
    // The list deduces a single type, so a signal with other parameters needs a connect of its
    // own.
    for (auto signal : {&AppSettings::offlineModeChanged, &AppSettings::silencedModelsChanged,
                        &AppSettings::thisIsMeChanged})
        connect(&settings_, signal, this, &PrivacyPanePresenter::changed);
    connect(&recorder_, &Recorder::changed, this, &PrivacyPanePresenter::changed);
    if (voices_)
        connect(voices_, &RememberedVoices::voicesChanged, this, &PrivacyPanePresenter::changed);
}

bool PrivacyPanePresenter::offline() const
{
    return settings_.offlineMode();
}

void PrivacyPanePresenter::setOffline(bool on)
{
    settings_.setOfflineMode(on);
}

QString PrivacyPanePresenter::beforeSendingNote() const
{
    return settings_.silencedModels().empty() ? QString() : localizedText(QStringLiteral("privacy.beforeSendingNote"));
}

QVariantList PrivacyPanePresenter::silenced() const
{
    // Each row's id is the silence key, which askAgain hands back to unsilenceWarnings.
    QVariantList rows;
    for (const SilencedModel& model : settings_.silencedModels())
        rows.append(QVariantMap{{"id", model.silenceKey()},
                                {"symbol", model.place == OffMacPlace::cloud ? "cloud" : "server.rack"},
                                {"label", model.label},
                                {"text", silencedModelText(model)}});
    return rows;
}

void PrivacyPanePresenter::askAgain(const QString& id)
{
    settings_.unsilenceWarnings(id);
}

bool PrivacyPanePresenter::consentConfirmed() const
{
    return recorder_.consentConfirmedAt().has_value();
}

QString PrivacyPanePresenter::consentText() const
{
    const auto at = recorder_.consentConfirmedAt();
    return at ? localizedFormat(QStringLiteral("privacy.consentConfirmed"), longDateText(*at, zone_))
              : localizedText(QStringLiteral("privacy.consentNotYet"));
}

bool PrivacyPanePresenter::voicesUnreadable() const
{
    return voices_ && voices_->unreadable();
}

QVariantList PrivacyPanePresenter::voices() const
{
    QVariantList rows;
    if (voices_)
        for (const RememberedVoice& voice : voices_->voices())
            rows.append(QVariantMap{{"id", voice.id}, {"name", voice.name}, {"saved", voiceSavedText(voice.savedAt, zone_)}});
    return rows;
}

QString PrivacyPanePresenter::removalTitle() const
{
    return removing_ ? localizedFormat(QStringLiteral("privacy.removeVoiceTitle"), removing_->second) : QString();
}

QString PrivacyPanePresenter::removalMessage() const
{
    if (!removing_)
        return {};
    QString message = localizedText(QStringLiteral("privacy.removeVoiceMessage"));
    const auto me = settings_.thisIsMe();
    // Only the voice chosen as "this is me" adds the second sentence; with no such choice the
    // message stays plain.
    if (me && me->remembered == removing_->first)
        message += QLatin1Char(' ') + localizedText(QStringLiteral("privacy.removeVoiceIsMe"));
    return message;
}

void PrivacyPanePresenter::askToRemoveVoice(const QString& id)
{
    if (!voices_)
        return;
    const auto voice = voices_->voice(id);
    if (!voice)
        return;
    // The name is kept with the id, so the title holds still if the voice changes while the
    // question is open.
    removing_ = std::pair(voice->id, voice->name);
    Q_EMIT changed();
}

void PrivacyPanePresenter::cancelRemoval()
{
    if (!removing_)
        return;
    // An earlier removeFailed_ survives a cancel; closeSheets or the next confirmed removal
    // replaces it.
    removing_.reset();
    Q_EMIT changed();
}

void PrivacyPanePresenter::closeSheets()
{
    if (!removing_ && !removeFailed_)
        return;
    removing_.reset();
    removeFailed_ = false;
    Q_EMIT changed();
}

void PrivacyPanePresenter::confirmRemoval()
{
    if (!removing_ || !voices_)
        return;
    // Copied out first, because the reset below destroys the pair that holds it.
    const QString id = removing_->first;
    removing_.reset();
    // A removed voice that was "this is me" makes the setting Nobody; a failure leaves it.
    removeFailed_ = !settings_.forgetVoice(id, *voices_).has_value();
    Q_EMIT changed();
}

} // namespace vesmar
