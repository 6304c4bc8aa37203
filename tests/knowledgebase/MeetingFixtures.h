#pragma once

#include "meetings/MeetingFiles.h"
#include "meetings/TranscriptTypes.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace vesmar::test {

// A meeting JSON with a final transcript of the given segments, as the final pass writes it.
inline QJsonObject meetingWithFinal(const QList<Segment>& segments, const QString& title = QStringLiteral("Standup"),
                                    const QString& startedAt = QStringLiteral("2025-03-04T09:30:00Z"))
{
    QJsonArray list;
    for (const Segment& s : segments)
        list.append(QJsonObject{{"start", s.start}, {"end", s.end}, {"text", s.text}});
    QJsonObject final{{"model", QJsonObject{{"name", "large-v3"}, {"licence", "MIT"}, {"attribution", "A"}}},
                      {"segments", list},
                      {"createdAt", "2025-03-04T10:00:00Z"}};
    QJsonObject meeting{{"schemaVersion", 3}, {"startedAt", startedAt}, {"language", "en"}, {"final", final}};
    if (!title.isEmpty())
        meeting.insert("title", title);
    return meeting;
}

inline void writeMeeting(const MeetingFiles& files, const QJsonObject& object)
{
    QFile file(files.json());
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(QJsonDocument(object).toJson());
}

inline void writeMeetingBytes(const MeetingFiles& files, const QByteArray& bytes)
{
    QFile file(files.json());
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}

inline QJsonObject readMeetingObject(const MeetingFiles& files)
{
    QFile file(files.json());
    file.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace vesmar::test
