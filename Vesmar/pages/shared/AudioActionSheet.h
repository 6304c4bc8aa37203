#pragma once

#include "importing/RecordingSpace.h"
#include "importing/RecordingsModel.h"
#include "meetings/MeetingLibrary.h"

#include <QObject>
#include <QTimeZone>
#include <QVariantList>

#include <functional>
#include <optional>

namespace vesmar {

// One meeting's recording as the target of a compression or a removal.
struct AudioTarget {
    MeetingFiles files;
    QString name;
    std::int64_t bytes = 0;
    std::optional<double> duration;
    bool hasFinal = false;
    bool isCompressible = false;
    // What its WAV tracks would take compressed, every track counted.
    std::int64_t compressedBytes = 0;
    friend bool operator==(const AudioTarget&, const AudioTarget&) = default;

    // From the listed meeting and its measured item, when the space has one.
    static AudioTarget make(const MeetingSummary& meeting, const RecordingSpace::Item* item, const QTimeZone& zone);
};

// A compression or removal waiting for the user's confirmation.
struct AudioAction {
    enum class Kind { remove, compress };
    Kind kind = Kind::remove;
    QList<AudioTarget> targets;
    friend bool operator==(const AudioAction&, const AudioAction&) = default;
};

// The confirmation sheet of an audio action: the compress or the remove sheet. Removal
// can switch to compression when something is compressible; the owner then shows the sheet
// of the new action. Neither closes itself: onDone follows every answer.
class AudioActionSheet : public QObject {
    Q_OBJECT
    // "compress" or "remove".
    Q_PROPERTY(QString kind READ kind CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    // The lines under the title, each {text, style ("", "secondary", "orange", "callout"), symbol}.
    Q_PROPERTY(QVariantList lines READ lines CONSTANT)
    Q_PROPERTY(QString confirmText READ confirmText CONSTANT)
    Q_PROPERTY(bool canConfirm READ canConfirm CONSTANT)
    Q_PROPERTY(bool canCompressInstead READ canCompressInstead CONSTANT)

public:
    AudioActionSheet(AudioAction action, RecordingsModel& recordings, std::function<void(const AudioAction&)> onSwitch,
                     std::function<void()> onDone, QObject* parent = nullptr);

    const AudioAction& action() const { return action_; }
    QString kind() const;
    QString title() const;
    QVariantList lines() const;
    QString confirmText() const;
    bool canConfirm() const;
    bool canCompressInstead() const;

    // What compressing the compressible targets would leave: AAC at 32 kbit/s of each length,
    // for each of their tracks.
    static std::int64_t estimatedBytes(const QList<AudioTarget>& targets);

    Q_INVOKABLE void confirm();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void compressInstead();

private:
    QList<AudioTarget> compressible() const;

    AudioAction action_;
    RecordingsModel& recordings_;
    std::function<void(const AudioAction&)> onSwitch_;
    std::function<void()> onDone_;
    bool answered_ = false;
};

} // namespace vesmar
