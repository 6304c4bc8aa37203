/*
 * Keeps the list of voices in memory and in one JSON file, and finds those that resemble a given
 * print. Loading happens once, in the constructor; every later change builds a new list and hands
 * it to save, which writes the file first and replaces the list in memory only once that worked. A
 * file that exists but does not load sets a flag that nothing clears, and save then refuses for
 * the rest of the object's life.
 */
#include "RememberedVoices.h"

#include "base/Files.h"
#include "base/Json.h"
#include "base/Log.h"
#include "speakers/SpeakerEngine.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace vesmar {
namespace {

// Why the file did not read, for the log.
struct Undecodable {
    int code = 1;
};
ErrorIdentity errorIdentity(const Undecodable& e)
{
    return coreErrorIdentity("RememberedVoices.Undecodable", e.code);
}

// The shortest decimal that reads back as the same 32-bit float, as a JSON number.
QJsonValue shortestFloat(float value)
{
    char buf[32];
    // Widening the float directly would store digits it never had: 0.1f would become
    // 0.10000000149011612, while this way it stays 0.1. to_chars writes no terminating zero, so
    // the string is built from the range it reports.
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return QJsonValue(std::strtod(std::string(buf, res.ptr).c_str(), nullptr));
}

// All or nothing: one missing field or one print element that is not a number rejects the voice,
// and load then rejects the whole file. An empty print array is accepted; such a voice can be
// listed but never matches, because its cosine is -1.
std::optional<RememberedVoice> voiceFromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto id = json::readString(object.value(QLatin1String("id")));
    const auto name = json::readString(object.value(QLatin1String("name")));
    const auto savedAt = json::readDate(object.value(QLatin1String("savedAt")));
    const QJsonValue print = object.value(QLatin1String("print"));
    if (!id || !name || !savedAt || !print.isArray())
        return std::nullopt;
    RememberedVoice voice{*id, *name, {}, *savedAt};
    for (const QJsonValue& element : print.toArray()) {
        const auto number = json::readDouble(element);
        if (!number)
            return std::nullopt;
        voice.print.push_back(static_cast<float>(*number));
    }
    return voice;
}

} // namespace

ErrorIdentity errorIdentity(const RememberedVoices::Failure& failure)
{
    struct Visitor {
        ErrorIdentity operator()(const RememberedVoices::Unreadable&) const
        {
            return coreErrorIdentity("RememberedVoices.Unreadable", 1);
        }
        ErrorIdentity operator()(const RememberedVoices::NotEncodable&) const
        {
            return coreErrorIdentity("RememberedVoices.NotEncodable", 1);
        }
        // A system error keeps its own identity, so the log shows the underlying cause rather than
        // a code of this class.
        ErrorIdentity operator()(const PosixError& e) const { return errorIdentity(e); }
    };
    return std::visit(Visitor{}, failure);
}

RememberedVoices::RememberedVoices(QString path, QObject* parent) : QObject(parent), path_(std::move(path))
{
    load();
}

QString RememberedVoices::defaultPath()
{
    // GenericDataLocation carries no application name of its own, so the folder is added here.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Vesmar/voices.json");
}

void RememberedVoices::load()
{
    const auto bytes = files::readAll(path_);
    if (!bytes) {
        // A missing file is the normal first state: the list stays empty, writing stays allowed,
        // and the first save creates the file.
        if (bytes.error().code == ENOENT)
            return;
        qCWarning(coreLog, "The remembered voices do not read; nothing is written to them: %s",
                  qUtf8Printable(errorLogText(bytes.error())));
        // Without this flag the list would merely look empty, and the next remember would
        // overwrite the existing file with a single voice.
        unreadable_ = true;
        return;
    }
    const auto parsed = json::parseValue(*bytes);
    if (!parsed || !parsed->isArray()) {
        // Valid JSON that is not an array has no parse error to report, so it is logged under the
        // notAnObject code.
        const int code = parsed ? json::ParseError::notAnObject : parsed.error().code;
        qCWarning(coreLog, "The remembered voices do not read; nothing is written to them: %s",
                  qUtf8Printable(errorLogText(json::ParseError{code, 0})));
        unreadable_ = true;
        return;
    }
    // Gathered apart from voices_, so a bad third entry leaves the member empty instead of holding
    // the first two.
    QList<RememberedVoice> voices;
    for (const QJsonValue& element : parsed->toArray()) {
        auto voice = voiceFromJson(element);
        if (!voice) {
            qCWarning(coreLog, "The remembered voices do not read; nothing is written to them: %s",
                      qUtf8Printable(errorLogText(Undecodable{})));
            unreadable_ = true;
            return;
        }
        voices.append(std::move(*voice));
    }
    // No signal is needed: this runs inside the constructor, before anyone can connect.
    voices_ = std::move(voices);
}

std::expected<QByteArray, RememberedVoices::Failure> RememberedVoices::encode(const QList<RememberedVoice>& voices)
{
    QJsonArray array;
    for (const RememberedVoice& voice : voices) {
        QJsonArray print;
        for (const float x : voice.print) {
            // JSON has no number for infinity or NaN. One such value fails the whole encoding,
            // which save does before it touches the file.
            if (!std::isfinite(x))
                return std::unexpected(Failure{NotEncodable{}});
            print.append(shortestFloat(x));
        }
        array.append(QJsonObject{{QStringLiteral("id"), voice.id},
                                 {QStringLiteral("name"), voice.name},
                                 {QStringLiteral("print"), print},
                                 {QStringLiteral("savedAt"), json::formatDate(voice.savedAt)}});
    }
    return json::serialize(QJsonValue(array), json::Style::prettyEscapedSlashes);
}

std::expected<void, RememberedVoices::Failure> RememberedVoices::save(QList<RememberedVoice> voices)
{
    if (unreadable_)
        return std::unexpected(Failure{Unreadable{}});
    const QString folder = QFileInfo(path_).absolutePath();
    // Cleared so that an older error is not reported as this one; EIO stands in when mkpath fails
    // without setting errno.
    errno = 0;
    if (!QDir().mkpath(folder))
        return std::unexpected(Failure{PosixError{errno ? errno : EIO}});
    auto bytes = encode(voices);
    if (!bytes)
        return std::unexpected(bytes.error());
    if (auto written = files::writeAtomically(path_, *bytes); !written)
        return std::unexpected(Failure{written.error()});
    // The file has been written by now; an unchanged list, as after removing an unknown id, only
    // skips the signal.
    if (voices == voices_)
        return {};
    // Assigned before the signal, so that slots reading the list see the new one.
    voices_ = std::move(voices);
    Q_EMIT voicesChanged();
    return {};
}

std::optional<RememberedVoice> RememberedVoices::voice(const QString& id) const
{
    for (const RememberedVoice& v : voices_)
        if (v.id == id)
            return v;
    return std::nullopt;
}

std::expected<RememberedVoice, RememberedVoices::Failure>
RememberedVoices::remember(const QString& name, std::vector<float> print, const QDateTime& savedAt)
{
    // toString gives lower-case digits. Ids are compared case-sensitively, so the upper-case form
    // made here is the one to pass to voice and remove.
    RememberedVoice voice{QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), name, std::move(print),
                          savedAt};
    QList<RememberedVoice> next = voices_;
    next.append(voice);
    if (auto saved = save(std::move(next)); !saved)
        return std::unexpected(saved.error());
    qCInfo(coreLog, "A voice was remembered");
    return voice;
}

std::expected<void, RememberedVoices::Failure> RememberedVoices::remove(const QString& id)
{
    QList<RememberedVoice> next;
    for (const RememberedVoice& v : voices_)
        if (v.id != id)
            next.append(v);
    if (auto saved = save(std::move(next)); !saved)
        return saved;
    qCInfo(coreLog, "A remembered voice was removed");
    return {};
}

QList<RememberedVoice> RememberedVoices::matches(const std::vector<float>& print) const
{
    // The pointers refer into voices_, which does not change during this const call; the result
    // holds copies.
    std::vector<std::pair<float, const RememberedVoice*>> scored;
    for (const RememberedVoice& v : voices_) {
        // Prints of another length score -1 and drop out at the threshold, so no separate check is
        // needed. Scores of 0.80, 0.91, 0.60 and 0.80 give the second voice, then the first, then
        // the fourth.
        const float similarity = VoicePrint::cosine(v.print, print);
        if (similarity >= VoicePrint::matchThreshold)
            scored.emplace_back(similarity, &v);
    }
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<RememberedVoice> result;
    for (const auto& [similarity, v] : scored)
        result.append(*v);
    return result;
}

} // namespace vesmar
