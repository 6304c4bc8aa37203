#pragma once

#include "base/Json.h"
#include "meetings/MeetingFiles.h"
#include "meetings/MeetingJSON.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vesmar::test {

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void putBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

inline QJsonObject segmentJson(double start, double end, const QString& text)
{
    return QJsonObject{{"start", start}, {"end", end}, {"text", text}};
}

// A final transcript object as the final pass writes it.
inline QJsonObject finalJson(const QJsonArray& segments, const QString& createdAt = "2026-03-05T14:30:00Z",
                             const std::optional<QJsonArray>& sides = std::nullopt)
{
    QJsonObject final{{"model", QJsonObject{{"name", "whisper"}, {"licence", "MIT"}, {"attribution", "x"}}},
                      {"segments", segments},
                      {"createdAt", createdAt}};
    if (sides)
        final.insert("sides", *sides);
    return final;
}

// A meeting folder in a temporary directory with one meeting JSON.
class MeetingFolder {
public:
    MeetingFolder() : files_(dir_.path(), QStringLiteral("2026-03-05_1430_Weekly")) {}

    const MeetingFiles& files() const { return files_; }
    QString path() const { return dir_.path(); }

    QJsonObject baseJSON() const
    {
        return QJsonObject{{"schemaVersion", 3},
                           {"startedAt", "2026-03-05T14:30:00Z"},
                           {"language", "en"},
                           {"audioFile", QString(files_.stem() + ".wav")},
                           {"title", "Weekly"}};
    }
    void writeJSON(const QJsonObject& object) const
    {
        putBytes(files_.json(), json::serialize(object, json::Style::pretty));
    }
    QJsonObject readJSON() const
    {
        const auto object = MeetingJSON::read(files_.json());
        EXPECT_TRUE(object.has_value());
        return object.value_or(QJsonObject{});
    }
    // A 16 kHz mono WAV as the recorder writes it.
    void writeAudio(const QString& suffix, const std::vector<float>& samples) const
    {
        writeWavFile(files_.url(suffix), samples, 16000, 1, WavSampleFormat::pcm16);
    }

private:
    QTemporaryDir dir_;
    MeetingFiles files_;
};

} // namespace vesmar::test
