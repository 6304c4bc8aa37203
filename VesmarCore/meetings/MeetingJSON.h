#pragma once

#include "base/ErrorLog.h"

#include <QJsonObject>
#include <QString>

#include <cerrno>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>

namespace vesmar::MeetingJSON {

// A failure of reading, editing or writing a meeting JSON.
struct Failure {
    enum class Kind {
        readFailed,   // code: errno
        parseFailed,  // code: the parser's error
        writeFailed,  // code: errno
        notAnObject,  // the top level parses but is not an object
        notEncodable, // a number JSON cannot carry (NaN, infinity)
        decodeFailed, // key: a value that does not read as its type, or a required key missing
        tooLarge,     // the file is, or would be written, larger than any meeting's record (maxFileBytes)
    };
    Kind kind = Kind::readFailed;
    int code = 0;
    QString key;

    Failure(Kind kind = Kind::readFailed, int code = 0, QString key = {})
        : kind(kind), code(code), key(std::move(key))
    {
    }

    friend bool operator==(const Failure&, const Failure&) = default;
};
ErrorIdentity errorIdentity(const Failure& failure);
// Whether writing failed for want of space on the disk.
inline bool isDiskFull(const Failure& failure)
{
    return failure.kind == Failure::Kind::writeFailed && failure.code == ENOSPC;
}

// The most a meeting JSON may hold: a synced folder can bring any file, and a day-long
// meeting with both transcripts, its corrections, speakers and extracts stays far below.
// Readers refuse a larger file and writers never write one, so what is written reads back.
inline constexpr qsizetype maxFileBytes = qsizetype{32} << 20;

// The schema version the creators of a meeting JSON write.
inline constexpr int currentSchemaVersion = 3;

// The pretty, key-sorted form of a meeting JSON; fails for a number JSON cannot carry and,
// as tooLarge, for a form above maxFileBytes. Every writer of a meeting JSON encodes here.
std::expected<QByteArray, Failure> encoded(const QJsonObject& object);

// Writes the whole object as the file (replacing it atomically), with "schemaVersion" set
// to 3 unless it already holds an integer above 3. Does not read or merge.
std::expected<void, Failure> write(QJsonObject object, const QString& path);

// Step 1 of an edit: the whole file, refused unread above maxFileBytes.
std::expected<QByteArray, Failure> readBytes(const QString& path);
// Steps 1 to 3 of an edit: read the whole file, parse it, take it as an object.
std::expected<QJsonObject, Failure> read(const QString& path);

// The one way to change a meeting JSON in place: reads the whole object, lets change set
// or remove its own keys (every other key stays as read), and writes it back when change
// returns true. Edits of one file are serialised in this process, so none is lost; change
// must not start another edit or write of the same file. Returns whether it wrote. A
// missing file is a read failure: no meeting JSON is ever created here.
std::expected<bool, Failure> edit(const QString& path, const std::function<bool(QJsonObject& object)>& change);

// Holds the per-file edit lock, for writers that replace a meeting JSON whole.
class FileLock {
public:
    explicit FileLock(const QString& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    std::shared_ptr<std::mutex> mutex_;
};

} // namespace vesmar::MeetingJSON
