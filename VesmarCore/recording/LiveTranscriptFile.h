#pragma once

#include "base/ErrorLog.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

namespace vesmar {

// The order in which views show live lines.
enum class LiveTextDirection { newestAtBottom, newestAtTop };
QString rawValue(LiveTextDirection direction);
std::optional<LiveTextDirection> liveTextDirection(const QString& raw);

// For a list of n lines: the offsets 0…n-1 in the order the view shows them.
std::vector<int> orderedOffsets(LiveTextDirection direction, int count);

// A failed create, write, flush or close of the live draft.
struct LiveFileError {
    PosixError error;
    QString path;
    friend bool operator==(const LiveFileError&, const LiveFileError&) = default;
};
inline ErrorIdentity errorIdentity(const LiveFileError& e) { return errorIdentity(e.error); }
QString describe(const LiveFileError& e);

// The stem's "_live.md": heading, draft note, then one line per settled passage, each
// forced to disk before the next is written so a crash loses at most one passage.
class LiveTranscriptFile {
public:
    static std::expected<std::unique_ptr<LiveTranscriptFile>, LiveFileError>
    create(const QString& path, const QDateTime& startedAt, const std::optional<QString>& title, const QTimeZone& zone);
    ~LiveTranscriptFile();
    LiveTranscriptFile(const LiveTranscriptFile&) = delete;
    LiveTranscriptFile& operator=(const LiveTranscriptFile&) = delete;

    std::expected<void, LiveFileError> appendLine(const QString& text, double start, double end);
    std::expected<void, LiveFileError> close();

    // "# <title or Meeting> — yyyy-MM-dd HH:mm" in the given zone; no line break.
    static QString markdownHeading(const std::optional<QString>& title, const QDateTime& date, const QTimeZone& zone);

private:
    LiveTranscriptFile(int fd, QString path) : fd_(fd), path_(std::move(path)) {}
    int fd_ = -1;
    QString path_;
};

} // namespace vesmar
