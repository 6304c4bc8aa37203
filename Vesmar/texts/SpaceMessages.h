#pragma once

// Message builders of the send warning, the general and privacy settings, speaker analysis
// and the recordings space: each takes the core value and gives its interface text.
#include "importing/MeetingAudio.h"
#include "importing/RecordingSpace.h"
#include "importing/RecordingsModel.h"
#include "network/OffMacModel.h"
#include "recording/LiveTranscriptFile.h"
#include "settings/InterfaceLanguage.h"
#include "speakers/SpeakersModel.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

namespace vesmar {

QString speakersFailureText(SpeakersModel::Failure failure);
QString silencedModelText(const SilencedModel& model);
QString sendTitle(const SendRequest::Payload& payload);
QString sendWhatText(const SendWarning& warning);
QString sendMarkText(const SendRequest::Payload& payload);
QString sendDontAskAgainText(const SendRequest::Payload& payload);
QString sendConfirmText(const SendRequest::Payload& payload);
QString voiceSavedText(const QDateTime& savedAt, const QTimeZone& zone = QTimeZone::systemTimeZone());
// The label of the "system" interface-language choice, naming the language it resolves to.
QString interfaceLanguageName(InterfaceLanguage systemLanguage);
QString liveTextDirectionName(LiveTextDirection direction);

QString deleteConfirmText(qint64 count);
QString deletionWorkName(RecordingsModel::Work work);
QString stoppedWorkText(const QList<RecordingsModel::Work>& work);
QString notDeletedText(const QString& meetingName, qint64 others);
QString spaceFailureText(const QString& meetingName, qint64 others);
QString removeTrashText(qint64 count, qint64 bytes);
QString removeConfirmText(qint64 count);
QString compressTitle(qint64 count);
QString compressSizeText(qint64 count, qint64 firstBytes, qint64 secondBytes);
QString partlyRemovedText(qint64 count, qint64 bytes);
// The tracks of a partial removal that the Trash did not take, each named once.
QString stayedTracksText(const QStringList& paths);
QString ageName(RecordingSpace::Age age);
QString audioFormatText(RecordingSpace::Audio audio);
QString audioFailureText(const MeetingAudio::Failure& failure);

} // namespace vesmar
