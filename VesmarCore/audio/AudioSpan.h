#pragma once

#include "base/ErrorLog.h"

#include <QJsonObject>
#include <QString>

#include <expected>
#include <optional>

namespace vesmar {

// Why a stretch of the recording went missing; stored as its raw value.
enum class GapReason { noData, deviceChanged };
QString gapReasonText(GapReason reason);
std::optional<GapReason> gapReasonFromText(const QString& text); // exact letter case

// A stretch of a recording in seconds on its clock (a sample index / 16000).
struct AudioSpan {
    double start = 0;
    double end = 0;
    friend bool operator==(const AudioSpan&, const AudioSpan&) = default;
};

struct AudioGap {
    double start = 0;
    double end = 0;
    GapReason reason = GapReason::noData;
    double length() const { return end - start; }
    friend bool operator==(const AudioGap&, const AudioGap&) = default;
};

// A span or gap whose keys are missing, of the wrong kind, or whose reason is unknown.
struct AudioSpanDecodingError {
    QString key; // the key that did not read
    friend bool operator==(const AudioSpanDecodingError&, const AudioSpanDecodingError&) = default;
};
inline ErrorIdentity errorIdentity(const AudioSpanDecodingError&)
{
    return coreErrorIdentity("AudioSpanDecodingError", 1);
}

QJsonObject toJson(const AudioSpan& span);
QJsonObject toJson(const AudioGap& gap);
std::expected<AudioSpan, AudioSpanDecodingError> audioSpanFromJson(const QJsonObject& object);
std::expected<AudioGap, AudioSpanDecodingError> audioGapFromJson(const QJsonObject& object);

} // namespace vesmar
