#pragma once

#include "base/Files.h"
#include "finalpass/FinalTranscript.h"
#include "meetings/MeetingFiles.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace vesmar::test {

// A meeting's JSON as the recorder leaves it, with a two-line final transcript when asked for.
// Members of `extra` replace the defaults; a null value removes the member.
inline MeetingFiles writeExtractsMeeting(const QString& folder, const QString& stem, const QDateTime& made,
                                         bool withTranscript, const QJsonObject& extra)
{
    const MeetingFiles files(folder, stem);
    QJsonObject json{{"schemaVersion", 3},
                     {"startedAt", "2026-03-05T09:30:00Z"},
                     {"language", "en"},
                     {"audioFile", QString(stem + ".wav")}};
    if (withTranscript) {
        const QList<Segment> segments{{0, 4, "Hello all"}, {4, 10, "We hire one designer"}};
        json["final"] = FinalTranscript{MeetingRecord::Model(QStringLiteral("W"), QString(), QString()), segments,
                                        std::nullopt, made, std::nullopt, std::nullopt}
                            .toJson();
    }
    for (auto it = extra.begin(); it != extra.end(); ++it)
        if (it.value().isNull())
            json.remove(it.key());
        else
            json[it.key()] = it.value();
    EXPECT_TRUE(files::writeAtomically(files.json(), QJsonDocument(json).toJson()));
    return files;
}

} // namespace vesmar::test
