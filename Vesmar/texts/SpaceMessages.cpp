/*
 * Turns values of the send warning, speaker analysis, settings and recordings space into interface
 * text by choosing a text key and filling in its arguments. The small helpers at the top pick
 * between two keys, by payload or by count, and pass the choice on to the lookup functions of
 * Texts. Dates and language names come from ICU, using the locale name of the current interface
 * language. Texts are looked up at the moment of the call and nothing is kept here, so a string
 * obtained before a language switch stays in the old language until its builder is called again.
 */
#include "texts/SpaceMessages.h"

#include "base/Icu.h"
#include "texts/Formats.h"
#include "texts/Texts.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

#include <algorithm>
#include <memory>

namespace vesmar {

namespace {

// For texts without arguments. A key that has no text comes back as the key itself, so a missing
// translation shows up as its key and not as an empty label.
QString keyText(const char* key)
{
    return localizedText(QString::fromLatin1(key));
}

bool isRecording(const SendRequest::Payload& payload)
{
    return std::holds_alternative<SendRequest::Recording>(payload);
}

// The key for text comes first and the one for a recording second. Any payload that is not a
// recording gets the text key.
QString byPayload(const SendRequest::Payload& payload, const char* textKey, const char* recordingKey)
{
    return keyText(isRecording(payload) ? recordingKey : textKey);
}

// The first text, then a space and "remove.more" with the number of others, if any.
QString withMore(const QString& first, qint64 others)
{
    // Zero or a negative number of others leaves the first text as it is. With 2 others, the
    // "remove.more" text for 2 follows after a space.
    if (others <= 0)
        return first;
    return first + u' ' + localizedFormat(QStringLiteral("remove.more"), plainNumber(others));
}

// A count of exactly 1 takes the first key; 0, 5 or a negative count takes the second, where the
// count still picks the plural form. The arguments fill %1 onwards and do not include the count,
// so a size passed alone is %1.
QString countPair(const char* one, const char* many, qint64 count, const QStringList& arguments = {})
{
    return localizedCount(QString::fromLatin1(one), QString::fromLatin1(many), count, arguments);
}

} // namespace

// The switch has no default, so a compiler that checks enum switches can point out a newly added
// failure without a text. The return after it serves a value outside the listed ones, which reads
// as an engine failure.
QString speakersFailureText(SpeakersModel::Failure failure)
{
    switch (failure) {
    case SpeakersModel::Failure::modelMissing: return keyText("speakers.failed.modelMissing");
    case SpeakersModel::Failure::modelBroken: return keyText("speakers.failed.modelBroken");
    case SpeakersModel::Failure::networkRefused: return keyText("speakers.failed.networkRefused");
    case SpeakersModel::Failure::noRecording: return keyText("speakers.failed.noRecording");
    case SpeakersModel::Failure::unreadableAudio: return keyText("speakers.failed.audio");
    case SpeakersModel::Failure::notWritable: return keyText("speakers.failed.notWritable");
    case SpeakersModel::Failure::engine: return keyText("speakers.failed.engine");
    case SpeakersModel::Failure::download: return keyText("speakers.failed.download");
    }
    return keyText("speakers.failed.engine");
}

// A silenced model holds a payload kind and not the payload itself, so the choice is made here and
// not through byPayload.
QString silencedModelText(const SilencedModel& model)
{
    const QString key = model.payload == SendRequest::PayloadKind::recording ? QStringLiteral("privacy.silencedRecording")
                                                                             : QStringLiteral("privacy.silencedText");
    return localizedFormat(key, model.name);
}

QString sendTitle(const SendRequest::Payload& payload)
{
    return byPayload(payload, "send.titleText", "send.titleRecording");
}

// The placeholders differ between the two texts: for a transcript %1 is the extract and %2 the
// length, while for a recording the length is %1.
QString sendWhatText(const SendWarning& warning)
{
    if (const auto* transcript = std::get_if<SendRequest::TranscriptText>(&warning.payload))
        return localizedFormat(QStringLiteral("send.whatText"), transcript->extract, lengthText(warning.duration));
    return localizedFormat(QStringLiteral("send.whatRecording"), lengthText(warning.duration));
}

QString sendMarkText(const SendRequest::Payload& payload)
{
    return byPayload(payload, "send.markText", "send.markRecording");
}

QString sendDontAskAgainText(const SendRequest::Payload& payload)
{
    return byPayload(payload, "send.dontAskAgainText", "send.dontAskAgainRecording");
}

QString sendConfirmText(const SendRequest::Payload& payload)
{
    return byPayload(payload, "send.confirmText", "send.confirmRecording");
}

// The zone decides which day is shown: a moment at 23:30 UTC on 5 March is already 6 March in
// Warsaw. The order of day, month and year follows the interface language, not the system's
// regional settings.
QString voiceSavedText(const QDateTime& savedAt, const QTimeZone& zone)
{
    // Day, abbreviated month and year, no time: "5 Mar 2025", "5 mar 2025".
    const icu::Locale locale(interfaceLocaleName());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(locale, status));
    // The generator is used only if its creation succeeded. The skeleton names the wanted fields,
    // and ICU returns them in the order and with the punctuation of the locale; a failure at
    // either step leads to the fixed pattern below.
    icu::UnicodeString pattern = U_SUCCESS(status) ? generator->getBestPattern(u"dMMMy", status) : icu::UnicodeString();
    if (U_FAILURE(status) || pattern.isEmpty())
        pattern = u"d MMM y";
    // ICU calls do nothing when handed a status that already holds an error, so a failed pattern
    // lookup must be cleared before the formatter is made.
    status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(pattern, locale, status);
    // Without a formatter the date is still given, as year-month-day in the same zone.
    if (U_FAILURE(status))
        return localizedFormat(QStringLiteral("privacy.voiceSaved"), savedAt.toTimeZone(zone).date().toString(Qt::ISODate));
    const QByteArray zoneId = zone.isValid() ? zone.id() : QTimeZone::systemTimeZoneId();
    // The formatter takes ownership of the time zone object, so it must not be deleted here.
    // Without this call ICU would format in its own default zone and ignore the requested one.
    format.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneId.constData())));
    icu::UnicodeString date;
    format.format(UDate(savedAt.toMSecsSinceEpoch()), date);
    return localizedFormat(QStringLiteral("privacy.voiceSaved"), text::fromIcu(date));
}

// The system language is named in the current interface language: Polish as the system language
// reads "Polish" in an English interface.
QString interfaceLanguageName(InterfaceLanguage systemLanguage)
{
    const QByteArray code = rawValue(systemLanguage).toLatin1();
    icu::UnicodeString name;
    icu::Locale(code.constData()).getDisplayLanguage(icu::Locale(interfaceLocaleName()), name);
    // ICU hands back the code itself when it knows no name for the language, so both that and an
    // empty result end in showing the bare code.
    const QString shown = name.isEmpty() || name == icu::UnicodeString::fromUTF8(code.constData())
        ? QString::fromLatin1(code)
        : text::fromIcu(name);
    return localizedFormat(QStringLiteral("settings.interfaceLanguage.system"), shown);
}

QString liveTextDirectionName(LiveTextDirection direction)
{
    return keyText(direction == LiveTextDirection::newestAtTop ? "settings.liveText.newestAtTop"
                                                            : "settings.liveText.newestAtBottom");
}

QString deleteConfirmText(qint64 count)
{
    return countPair("delete.confirmOne", "delete.confirmMany", count);
}

QString deletionWorkName(RecordingsModel::Work work)
{
    switch (work) {
    case RecordingsModel::Work::finalPass: return keyText("delete.work.final");
    case RecordingsModel::Work::speakers: return keyText("delete.work.speakers");
    case RecordingsModel::Work::extracts: return keyText("delete.work.extracts");
    case RecordingsModel::Work::compression: return keyText("delete.work.compression");
    }
    return keyText("delete.work.final");
}

// Names follow the order of the list, and a kind listed twice is named twice. They have their own
// keys, separate from those of deletionWorkName, because here they stand inside a sentence. A
// value outside the four kinds is left out.
QString stoppedWorkText(const QList<RecordingsModel::Work>& work)
{
    QStringList names;
    for (const auto kind : work) {
        switch (kind) {
        case RecordingsModel::Work::finalPass: names.append(keyText("delete.stoppedName.final")); break;
        case RecordingsModel::Work::speakers: names.append(keyText("delete.stoppedName.speakers")); break;
        case RecordingsModel::Work::extracts: names.append(keyText("delete.stoppedName.extracts")); break;
        case RecordingsModel::Work::compression: names.append(keyText("delete.stoppedName.compression")); break;
        }
    }
    return localizedFormat(QStringLiteral("delete.stoppedWork"), names.join(QStringLiteral(", ")));
}

// The name is filled in before the sentence about the others is added, so a title containing
// something like "%1" is not taken for a placeholder of the second text.
QString notDeletedText(const QString& meetingName, qint64 others)
{
    return withMore(localizedFormat(QStringLiteral("delete.notDeleted"), meetingName), others);
}

QString spaceFailureText(const QString& meetingName, qint64 others)
{
    return withMore(localizedFormat(QStringLiteral("space.failed"), meetingName), others);
}

QString removeTrashText(qint64 count, qint64 bytes)
{
    return countPair("remove.trashOne", "remove.trashMany", count, {byteCountText(bytes)});
}

QString removeConfirmText(qint64 count)
{
    return countPair("remove.confirmOne", "remove.confirmMany", count);
}

QString compressTitle(qint64 count)
{
    return countPair("compress.titleOne", "compress.titleMany", count);
}

QString compressSizeText(qint64 count, qint64 firstBytes, qint64 secondBytes)
{
    return countPair("compress.sizeOne", "compress.sizeMany", count, {byteCountText(firstBytes), byteCountText(secondBytes)});
}

QString partlyRemovedText(qint64 count, qint64 bytes)
{
    // The two texts number their placeholders differently: for one recording the size is %1, for 3
    // recordings %1 is the count and %2 the size. The count has to come first there, since
    // localizedFormat reads its first argument as the number that picks the plural form.
    if (count == 1)
        return localizedFormat(QStringLiteral("space.partlyRemovedOne"), byteCountText(bytes));
    return localizedFormat(QStringLiteral("space.partlyRemovedMany"), plainNumber(count), byteCountText(bytes));
}

// Goes through the roles and not the paths, so the order is always main, call, microphone and
// several files of one role give one name. Two call files and a microphone file give two names. A
// path whose role is none of these three adds nothing.
QString stayedTracksText(const QStringList& paths)
{
    using MeetingAudio::TrackRole;
    QStringList names;
    // The pairs hold the key as a plain pointer, which gives all three the same type although the
    // literals differ in length; a braced list needs that.
    for (const auto& [role, key] : {std::pair{TrackRole::main, "space.track.main"}, std::pair{TrackRole::call, "space.track.call"},
                                    std::pair{TrackRole::microphone, "space.track.microphone"}})
        if (std::any_of(paths.begin(), paths.end(), [&](const QString& path) { return MeetingAudio::trackRole(path) == role; }))
            names.append(keyText(key));
    // Both keys are the same because one text serves every count; the number of names, not of
    // paths, picks its plural form.
    return localizedCount(QStringLiteral("space.stayed"), QStringLiteral("space.stayed"), names.size(), {listText(names)});
}

QString ageName(RecordingSpace::Age age)
{
    switch (age) {
    case RecordingSpace::Age::week: return keyText("space.age.week");
    case RecordingSpace::Age::threeWeeks: return keyText("space.age.threeWeeks");
    case RecordingSpace::Age::threeMonths: return keyText("space.age.threeMonths");
    }
    return keyText("space.age.week");
}

// The format names WAV and M4A are the same in every language and are not looked up; only the two
// states without a playable format have translated texts.
QString audioFormatText(RecordingSpace::Audio audio)
{
    switch (audio) {
    case RecordingSpace::Audio::wav: return QStringLiteral("WAV");
    case RecordingSpace::Audio::m4a: return QStringLiteral("M4A");
    case RecordingSpace::Audio::removed: return keyText("space.format.removed");
    case RecordingSpace::Audio::missing: return keyText("space.format.missing");
    }
    return keyText("space.format.missing");
}

// The disk-full flag matters only for encoding and for writing the JSON. A failed verification
// shares the encoding text and ignores the flag, so it never reads as a full disk.
QString audioFailureText(const MeetingAudio::Failure& failure)
{
    using Kind = MeetingAudio::Failure::Kind;
    switch (failure.kind) {
    case Kind::notCompressible: return keyText("audio.failed.notCompressible");
    case Kind::encodingFailed: return keyText(failure.diskFull ? "audio.failed.diskFull" : "audio.failed.encoding");
    case Kind::verificationFailed: return keyText("audio.failed.encoding");
    case Kind::jsonNotWritten: return keyText(failure.diskFull ? "audio.failed.jsonDiskFull" : "audio.failed.json");
    case Kind::trashFailed: return keyText("audio.failed.trash");
    case Kind::busy: return keyText("audio.failed.busy");
    case Kind::noRecord: return keyText("audio.failed.noRecord");
    case Kind::renamePending: return keyText("audio.failed.renamePending");
    case Kind::noAudio: return keyText("audio.failed.noAudio");
    case Kind::alreadyCompressed: return keyText("audio.failed.alreadyCompressed");
    case Kind::targetExists: return keyText("audio.failed.targetExists");
    case Kind::meetingChanged: return keyText("audio.failed.meetingChanged");
    }
    return keyText("audio.failed.busy");
}

} // namespace vesmar
