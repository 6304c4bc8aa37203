#include "MeetingSpeakers.h"

#include "base/Json.h"
#include "base/Log.h"
#include "base/Text.h"

#include <QJsonArray>

#include <algorithm>
#include <limits>
#include <map>

namespace vesmar {
namespace {

using Failure = MeetingJSON::Failure;

std::unexpected<Failure> decodeFailure(const QString& key)
{
    return std::unexpected(Failure{Failure::Kind::decodeFailed, 0, key});
}

std::optional<int> readId(const QJsonValue& value)
{
    const auto n = json::readInteger(value);
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*n);
}

QJsonObject unknownKeys(const QJsonObject& object, std::initializer_list<const char*> known)
{
    QJsonObject extra = object;
    for (const char* key : known)
        extra.remove(QLatin1String(key));
    return extra;
}

std::expected<MeetingSpeakers::Voice, Failure> voiceFromJson(const QJsonValue& value)
{
    const QString key = QStringLiteral("speakers.voices");
    if (!value.isObject())
        return decodeFailure(key);
    const QJsonObject object = value.toObject();
    MeetingSpeakers::Voice voice;
    const auto id = readId(object.value(QLatin1String("id")));
    if (!id)
        return decodeFailure(key + QStringLiteral(".id"));
    voice.id = *id;
    if (const auto name = json::present(object, QLatin1String("name"))) {
        if (!name->isString())
            return decodeFailure(key + QStringLiteral(".name"));
        voice.name = name->toString();
    }
    if (const auto remembered = json::present(object, QLatin1String("remembered"))) {
        if (!remembered->isString())
            return decodeFailure(key + QStringLiteral(".remembered"));
        voice.remembered = remembered->toString();
    }
    if (const auto suggestions = json::present(object, QLatin1String("suggestions"))) {
        if (!suggestions->isArray())
            return decodeFailure(key + QStringLiteral(".suggestions"));
        QStringList ids;
        for (const QJsonValue& element : suggestions->toArray()) {
            if (!element.isString())
                return decodeFailure(key + QStringLiteral(".suggestions"));
            ids.append(element.toString());
        }
        voice.suggestions = ids;
    }
    if (const auto side = json::present(object, QLatin1String("side"))) {
        const auto read = side->isString() ? callSideFromText(side->toString()) : std::nullopt;
        if (!read)
            return decodeFailure(key + QStringLiteral(".side"));
        voice.side = *read;
    }
    voice.extra = unknownKeys(object, {"id", "name", "remembered", "suggestions", "side"});
    return voice;
}

std::expected<MeetingSpeakers::Turn, Failure> turnFromJson(const QJsonValue& value)
{
    const QString key = QStringLiteral("speakers.turns");
    if (!value.isObject())
        return decodeFailure(key);
    const QJsonObject object = value.toObject();
    const auto start = json::readDouble(object.value(QLatin1String("start")));
    const auto end = json::readDouble(object.value(QLatin1String("end")));
    const auto voice = readId(object.value(QLatin1String("voice")));
    if (!start || !end || !voice)
        return decodeFailure(key);
    return MeetingSpeakers::Turn{*start, *end, *voice, unknownKeys(object, {"start", "end", "voice"})};
}

QJsonObject voiceToJson(const MeetingSpeakers::Voice& voice)
{
    QJsonObject object = voice.extra;
    object.insert(QStringLiteral("id"), voice.id);
    if (voice.name)
        object.insert(QStringLiteral("name"), *voice.name);
    if (voice.remembered)
        object.insert(QStringLiteral("remembered"), *voice.remembered);
    if (voice.suggestions)
        object.insert(QStringLiteral("suggestions"), QJsonArray::fromStringList(*voice.suggestions));
    if (voice.side)
        object.insert(QStringLiteral("side"), callSideText(*voice.side));
    return object;
}

QJsonObject turnToJson(const MeetingSpeakers::Turn& turn)
{
    QJsonObject object = turn.extra;
    object.insert(QStringLiteral("start"), turn.start);
    object.insert(QStringLiteral("end"), turn.end);
    object.insert(QStringLiteral("voice"), turn.voice);
    return object;
}

bool hasFinalTranscript(const QJsonObject& object)
{
    return object.value(QLatin1String("final")).isObject();
}

} // namespace

std::optional<QString> cleanedSpeakerName(const QString& name)
{
    QString cleaned;
    QString word;
    auto flush = [&] {
        if (word.isEmpty())
            return;
        if (!cleaned.isEmpty())
            cleaned += QLatin1Char(' ');
        cleaned += word;
        word.clear();
    };
    for (const char32_t c : name.toUcs4()) {
        if (text::isWhiteSpace(c))
            flush();
        else
            word += QString::fromUcs4(&c, 1);
    }
    flush();
    if (cleaned.isEmpty())
        return std::nullopt;
    return cleaned;
}

std::optional<QString> cleanedSpeakerName(const std::optional<QString>& name)
{
    return name ? cleanedSpeakerName(*name) : std::nullopt;
}

ErrorIdentity errorIdentity(const MeetingSpeakers::Error& error)
{
    struct Visitor {
        ErrorIdentity operator()(const MeetingJSON::Failure& f) const { return MeetingJSON::errorIdentity(f); }
        ErrorIdentity operator()(const MeetingSpeakers::NoFinalTranscript&) const
        {
            return coreErrorIdentity("MeetingSpeakers.NoFinalTranscript", 1);
        }
        ErrorIdentity operator()(const MeetingSpeakers::NotReadable&) const
        {
            return coreErrorIdentity("MeetingSpeakers.NotReadable", 1);
        }
        ErrorIdentity operator()(const MeetingSpeakers::NoSuchVoice&) const
        {
            return coreErrorIdentity("MeetingSpeakers.NoSuchVoice", 1);
        }
    };
    return std::visit(Visitor{}, error);
}

QJsonObject MeetingSpeakers::toJson() const
{
    QJsonObject object = extra;
    object.insert(QStringLiteral("model"), model.toJson());
    object.insert(QStringLiteral("createdAt"), json::formatDate(createdAt));
    if (people)
        object.insert(QStringLiteral("people"), qint64(*people));
    else
        object.remove(QStringLiteral("people"));
    QJsonArray voiceArray;
    for (const Voice& voice : voices)
        voiceArray.append(voiceToJson(voice));
    object.insert(QStringLiteral("voices"), voiceArray);
    QJsonArray turnArray;
    for (const Turn& turn : turns)
        turnArray.append(turnToJson(turn));
    object.insert(QStringLiteral("turns"), turnArray);
    return object;
}

std::expected<MeetingSpeakers, MeetingJSON::Failure> MeetingSpeakers::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return decodeFailure(QStringLiteral("speakers"));
    const QJsonObject object = value.toObject();
    MeetingSpeakers record;
    auto model = MeetingRecord::Model::fromJson(object.value(QLatin1String("model")), QStringLiteral("speakers.model"));
    if (!model)
        return std::unexpected(model.error());
    record.model = std::move(*model);
    const auto createdAt = json::readDate(object.value(QLatin1String("createdAt")));
    if (!createdAt)
        return decodeFailure(QStringLiteral("speakers.createdAt"));
    record.createdAt = *createdAt;
    if (const auto people = json::present(object, QLatin1String("people"))) {
        const auto n = json::readInteger(*people);
        if (!n)
            return decodeFailure(QStringLiteral("speakers.people"));
        record.people = *n;
    }
    const QJsonValue voices = object.value(QLatin1String("voices"));
    if (!voices.isArray())
        return decodeFailure(QStringLiteral("speakers.voices"));
    for (const QJsonValue& element : voices.toArray()) {
        auto voice = voiceFromJson(element);
        if (!voice)
            return std::unexpected(voice.error());
        record.voices.append(std::move(*voice));
    }
    const QJsonValue turns = object.value(QLatin1String("turns"));
    if (!turns.isArray())
        return decodeFailure(QStringLiteral("speakers.turns"));
    for (const QJsonValue& element : turns.toArray()) {
        auto turn = turnFromJson(element);
        if (!turn)
            return std::unexpected(turn.error());
        record.turns.append(std::move(*turn));
    }
    record.extra = unknownKeys(object, {"model", "createdAt", "people", "voices", "turns"});
    return record;
}

MeetingSpeakers::Stored MeetingSpeakers::Stored::read(const QJsonObject& meetingJSON)
{
    const auto value = json::present(meetingJSON, QLatin1String("speakers"));
    if (!value)
        return Stored{None{}};
    auto record = MeetingSpeakers::fromJson(*value);
    if (!record) {
        qCWarning(coreLog, "A meeting's speakers do not read; ignored: %s", qUtf8Printable(errorLogText(record.error())));
        return Stored{Unreadable{}};
    }
    return Stored{std::move(*record)};
}

std::expected<MeetingSpeakers::Stored, MeetingJSON::Failure> MeetingSpeakers::Stored::load(const MeetingFiles& files)
{
    const auto object = MeetingJSON::read(files.json());
    if (!object)
        return std::unexpected(object.error());
    return read(*object);
}

std::expected<void, MeetingSpeakers::Error> MeetingSpeakers::write(const MeetingFiles& files) const
{
    const QJsonObject encoded = toJson();
    bool noFinal = false;
    const auto edited = MeetingJSON::edit(files.json(), [&](QJsonObject& object) {
        if (!hasFinalTranscript(object)) {
            noFinal = true;
            return false;
        }
        object.insert(QStringLiteral("speakers"), encoded);
        return true;
    });
    if (!edited)
        return std::unexpected(Error{edited.error()});
    if (noFinal)
        return std::unexpected(Error{NoFinalTranscript{}});
    return {};
}

std::expected<MeetingSpeakers, MeetingSpeakers::Error> MeetingSpeakers::update(const MeetingFiles& files,
                                                                               const Change& change)
{
    std::optional<Error> failure;
    std::optional<MeetingSpeakers> changed;
    const auto edited = MeetingJSON::edit(files.json(), [&](QJsonObject& object) {
        Stored stored = Stored::read(object);
        MeetingSpeakers* record = std::get_if<MeetingSpeakers>(&stored.value);
        if (!record) {
            failure = NotReadable{};
            return false;
        }
        if (auto done = change(*record); !done) {
            failure = done.error();
            return false;
        }
        object.insert(QStringLiteral("speakers"), record->toJson());
        changed = std::move(*record);
        return true;
    });
    if (!edited)
        return std::unexpected(Error{edited.error()});
    if (failure)
        return std::unexpected(*failure);
    return std::move(*changed);
}

MeetingSpeakers::Change MeetingSpeakers::rename(std::optional<QDateTime> analysis, int voice,
                                                std::optional<QString> name, std::optional<QString> remembered)
{
    return [=](MeetingSpeakers& record) -> std::expected<void, Error> {
        if (analysis && *analysis != record.createdAt)
            return std::unexpected(Error{NoSuchVoice{}});
        const auto found = std::find_if(record.voices.begin(), record.voices.end(),
                                        [&](const Voice& v) { return v.id == voice; });
        if (found == record.voices.end())
            return std::unexpected(Error{NoSuchVoice{}});
        found->name = cleanedSpeakerName(name);
        found->remembered = found->name ? remembered : std::nullopt;
        return {};
    };
}

std::expected<MeetingSpeakers, MeetingSpeakers::Error>
MeetingSpeakers::renameStored(const MeetingFiles& files, std::optional<QDateTime> analysis, int voice,
                              std::optional<QString> name, std::optional<QString> remembered)
{
    return update(files, rename(std::move(analysis), voice, std::move(name), std::move(remembered)));
}

MeetingSpeakers MeetingSpeakers::make(MeetingRecord::Model model, QDateTime createdAt,
                                      std::optional<std::int64_t> people, const std::vector<Diarization::Turn>& turns)
{
    MeetingSpeakers record;
    record.model = std::move(model);
    record.createdAt = std::move(createdAt);
    record.people = people;
    std::map<QString, int> ids;
    for (const Diarization::Turn& turn : Diarization::sortedTurns(turns)) {
        auto [it, added] = ids.try_emplace(turn.speaker, int(ids.size()) + 1);
        if (added)
            record.voices.append(Voice{it->second, {}, {}, {}, {}, {}});
        record.turns.append(Turn{turn.start, turn.end, it->second, {}});
    }
    return record;
}

MeetingSpeakers MeetingSpeakers::makeCall(MeetingRecord::Model model, QDateTime createdAt,
                                          std::optional<std::int64_t> people,
                                          const std::vector<Diarization::Turn>& call,
                                          const std::vector<Diarization::Turn>& mic)
{
    MeetingSpeakers record = make(std::move(model), std::move(createdAt), people, call);
    for (Voice& voice : record.voices)
        voice.side = CallSide::them;
    const int me = int(record.voices.size()) + 1;
    const auto micTurns = Diarization::sortedTurns(mic);
    for (const Diarization::Turn& turn : micTurns)
        record.turns.append(Turn{turn.start, turn.end, me, {}});
    std::stable_sort(record.turns.begin(), record.turns.end(), [](const Turn& a, const Turn& b) {
        if (a.start != b.start)
            return a.start < b.start;
        if (a.end != b.end)
            return a.end < b.end;
        return a.voice < b.voice;
    });
    if (!micTurns.empty())
        record.voices.append(Voice{me, {}, {}, {}, CallSide::me, {}});
    return record;
}

const MeetingSpeakers::Voice* MeetingSpeakers::voice(int id) const
{
    for (const Voice& v : voices)
        if (v.id == id)
            return &v;
    return nullptr;
}

std::optional<QString> MeetingSpeakers::voiceName(int id) const
{
    const Voice* v = voice(id);
    return v ? cleanedSpeakerName(v->name) : std::nullopt;
}

MeetingSpeakers::Person MeetingSpeakers::person(int id) const
{
    if (const auto name = voiceName(id))
        return Person{Person::Named{text::fullLowercase(*name)}};
    return Person{Person::Voice{id}};
}

bool MeetingSpeakers::isUnnamedMe(int id) const
{
    const Voice* v = voice(id);
    return v && v->side == CallSide::me && !cleanedSpeakerName(v->name);
}

const MeetingSpeakers::Voice* MeetingSpeakers::myVoice() const
{
    for (const Voice& v : voices)
        if (v.side == CallSide::me)
            return &v;
    return nullptr;
}

QList<MeetingSpeakers::Turn> MeetingSpeakers::printTurns(int voiceId, double seconds) const
{
    QList<Turn> own;
    for (const Turn& t : turns)
        if (t.voice == voiceId)
            own.append(t);
    std::stable_sort(own.begin(), own.end(),
                     [](const Turn& a, const Turn& b) { return (a.end - a.start) > (b.end - b.start); });
    QList<Turn> taken;
    double total = 0;
    for (const Turn& t : own) {
        total += t.end - t.start;
        if (!taken.isEmpty() && total > seconds)
            break;
        taken.append(t);
    }
    return taken;
}

} // namespace vesmar
