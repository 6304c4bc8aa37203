#pragma once

#include <QString>

// The names under which settings are stored in the defaults, for the store and its operations.
namespace vesmar::settingsKeys {

inline const QString kInterfaceLanguage = QStringLiteral("interfaceLanguage");
inline const QString kMeetingsFolder = QStringLiteral("meetingsFolder");
inline const QString kRecentMeetingLanguages = QStringLiteral("recentMeetingLanguages");
inline const QString kLiveTextDirection = QStringLiteral("liveTextDirection");
inline const QString kFinalTranscriptModel = QStringLiteral("finalTranscriptModel");
inline const QString kCompressAfterFinal = QStringLiteral("compressAfterFinal");
inline const QString kNotifyRecordingEnded = QStringLiteral("notifyRecordingEnded");
inline const QString kNotifyTranscriptReady = QStringLiteral("notifyTranscriptReady");
inline const QString kNotifyExtractsReady = QStringLiteral("notifyExtractsReady");
inline const QString kThisIsMe = QStringLiteral("thisIsMe");
inline const QString kModelChoicesSetAside = QStringLiteral("modelChoicesSetAside");
inline const QString kOllamaOfferAnswered = QStringLiteral("ollamaOfferAnswered");
inline const QString kKnowledgeBase = QStringLiteral("knowledgeBase");
inline const QString kExtractTemplates = QStringLiteral("extractTemplates");
inline const QString kSilencedSendWarnings = QStringLiteral("silencedSendWarnings");

} // namespace vesmar::settingsKeys
