#pragma once

#include "MeetingFiles.h"
#include "MeetingJSON.h"

#include <QString>

#include <expected>
#include <optional>
#include <variant>

namespace vesmar::MeetingTitle {

inline const QString userSource = QStringLiteral("user");
inline const QString autoSource = QStringLiteral("auto");

// The two title members of a meeting JSON as plain values.
struct Fields {
    std::optional<QString> title;
    std::optional<QString> source;
    friend bool operator==(const Fields&, const Fields&) = default;
};

// Runs of white space and control characters become one space; at most 200 characters;
// nothing when no title is left.
std::optional<QString> clean(const QString& text);
// Whether every text that starts with this one cleans as it does: the rest need not be read.
bool cleansAlike(const QString& start);
// The title's letters and digits as typed (NFC), one "-" for each run of anything else,
// at most 100 UTF-8 bytes; nothing when empty or a live-draft word.
std::optional<QString> slug(const QString& text);
// source "user" when a title is given or it was removed.
Fields userFields(const std::optional<QString>& title, bool removed);

// What the title members of a meeting JSON say.
struct Stored {
    struct Title {
        QString text;
        friend bool operator==(const Title&, const Title&) = default;
    };
    struct Automatic {
        QString text;
        friend bool operator==(const Automatic&, const Automatic&) = default;
    };
    struct Unreadable {
        friend bool operator==(const Unreadable&, const Unreadable&) = default;
    };
    struct None {
        friend bool operator==(const None&, const None&) = default;
    };
    struct RemovedByUser {
        friend bool operator==(const RemovedByUser&, const RemovedByUser&) = default;
    };
    std::variant<Title, Automatic, Unreadable, None, RemovedByUser> value;
    friend bool operator==(const Stored&, const Stored&) = default;
};

// The stored title of an object's members.
Stored storedIn(const QJsonObject& object);
// Never fails: every failure reads as unreadable.
Stored read(const MeetingFiles& files);
// Stores the title as given (callers clean it) with source "user"; no title removes it.
std::expected<void, MeetingJSON::Failure> writeUser(const std::optional<QString>& title, const MeetingFiles& files);
// Stores an automatic title unless the user gave or removed one; whether it wrote.
std::expected<bool, MeetingJSON::Failure> writeAutomatic(const QString& title, const MeetingFiles& files);
// Whether an automatic title may be given now.
bool acceptsAutomatic(const MeetingFiles& files, bool hasExtracts);
// Whether the stem differs from the one the stored title implies.
bool stemLagsBehind(const MeetingFiles& files, const Stored& stored);

} // namespace vesmar::MeetingTitle
