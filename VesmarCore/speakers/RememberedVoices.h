#pragma once

#include "base/ErrorLog.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <expected>
#include <optional>
#include <variant>
#include <vector>

namespace vesmar {

// A voice the user chose to remember across meetings.
struct RememberedVoice {
    QString id;                // upper-case UUID
    QString name;              // as the user gave it
    std::vector<float> print;  // a voice print
    QDateTime savedAt;

    friend bool operator==(const RememberedVoice&, const RememberedVoice&) = default;
};

// The remembered voices, kept in "voices.json" of the application-support folder. Read
// once at creation; a file that exists but does not read is never written (nor moved).
// Main thread only.
class RememberedVoices : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool unreadable READ unreadable CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY voicesChanged)

public:
    // Every write while the file is unreadable.
    struct Unreadable {
        friend bool operator==(const Unreadable&, const Unreadable&) = default;
    };
    // A print holding a value JSON cannot carry.
    struct NotEncodable {
        friend bool operator==(const NotEncodable&, const NotEncodable&) = default;
    };
    using Failure = std::variant<Unreadable, NotEncodable, PosixError>;

    explicit RememberedVoices(QString path, QObject* parent = nullptr);

    // The application's file: "Vesmar/voices.json" under the user's data folder.
    static QString defaultPath();

    const QString& path() const { return path_; }
    const QList<RememberedVoice>& voices() const { return voices_; }
    int count() const { return int(voices_.size()); }
    bool unreadable() const { return unreadable_; }

    std::optional<RememberedVoice> voice(const QString& id) const;
    // Appends a new voice with a fresh id; never replaces one.
    std::expected<RememberedVoice, Failure> remember(const QString& name, std::vector<float> print,
                                                     const QDateTime& savedAt);
    // Drops every voice with the id; the file is written even when none had it.
    std::expected<void, Failure> remove(const QString& id);
    // The voices whose cosine with the print reaches the match threshold, best first
    // (equal ones in list order).
    QList<RememberedVoice> matches(const std::vector<float>& print) const;

    // The file's form: pretty, sorted keys, "/" escaped, prints in shortest float form.
    static std::expected<QByteArray, Failure> encode(const QList<RememberedVoice>& voices);

Q_SIGNALS:
    void voicesChanged();

private:
    void load();
    std::expected<void, Failure> save(QList<RememberedVoice> voices);

    QString path_;
    QList<RememberedVoice> voices_;
    bool unreadable_ = false;
};

ErrorIdentity errorIdentity(const RememberedVoices::Failure& failure);

} // namespace vesmar
