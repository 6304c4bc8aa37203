#include "LiveTranscriptFile.h"

#include "base/Files.h"
#include "base/Text.h"

#include <QFile>
#include <QLocale>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

namespace vesmar {

QString rawValue(LiveTextDirection direction)
{
    return direction == LiveTextDirection::newestAtTop ? QStringLiteral("newestAtTop") : QStringLiteral("newestAtBottom");
}

std::optional<LiveTextDirection> liveTextDirection(const QString& raw)
{
    if (raw == QLatin1String("newestAtBottom"))
        return LiveTextDirection::newestAtBottom;
    if (raw == QLatin1String("newestAtTop"))
        return LiveTextDirection::newestAtTop;
    return std::nullopt;
}

std::vector<int> orderedOffsets(LiveTextDirection direction, int count)
{
    std::vector<int> offsets;
    for (int i = 0; i < count; ++i)
        offsets.push_back(direction == LiveTextDirection::newestAtTop ? count - 1 - i : i);
    return offsets;
}

QString describe(const LiveFileError& e)
{
    return describe(e.error) + QStringLiteral(": ") + e.path;
}

QString LiveTranscriptFile::markdownHeading(const std::optional<QString>& title, const QDateTime& date,
                                            const QTimeZone& zone)
{
    const QString when = QLocale::c().toString(date.toTimeZone(zone), QStringLiteral("yyyy-MM-dd HH:mm"));
    return QStringLiteral("# ") + title.value_or(QStringLiteral("Meeting")) + QStringLiteral(" \u2014 ") + when;
}

std::expected<std::unique_ptr<LiveTranscriptFile>, LiveFileError>
LiveTranscriptFile::create(const QString& path, const QDateTime& startedAt, const std::optional<QString>& title,
                           const QTimeZone& zone)
{
    const QByteArray first = (markdownHeading(title, startedAt, zone) + QStringLiteral("\n\n_Live draft._\n\n")).toUtf8();
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return std::unexpected(LiveFileError{PosixError{errno}, path});
    std::unique_ptr<LiveTranscriptFile> file(new LiveTranscriptFile(fd, path));
    if (const auto written = files::writeAll(fd, first); !written)
        return std::unexpected(LiveFileError{written.error(), path});
    if (::fsync(fd) != 0)
        return std::unexpected(LiveFileError{PosixError{errno}, path});
    return file;
}

LiveTranscriptFile::~LiveTranscriptFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::expected<void, LiveFileError> LiveTranscriptFile::appendLine(const QString& text, double start, double)
{
    if (fd_ < 0)
        return std::unexpected(LiveFileError{PosixError{EBADF}, path_});
    const QByteArray line = (QStringLiteral("**[") + vesmar::text::timestampText(start).value_or(QStringLiteral("0:00:00")) + QStringLiteral("]** ") + text
                             + QStringLiteral("\n\n")).toUtf8();
    if (const auto written = files::writeAll(fd_, line); !written)
        return std::unexpected(LiveFileError{written.error(), path_});
    if (::fsync(fd_) != 0)
        return std::unexpected(LiveFileError{PosixError{errno}, path_});
    return {};
}

std::expected<void, LiveFileError> LiveTranscriptFile::close()
{
    if (fd_ < 0)
        return {};
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        return std::unexpected(LiveFileError{PosixError{errno}, path_});
    return {};
}

} // namespace vesmar
