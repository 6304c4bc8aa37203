#pragma once

// Stand-ins for meeting-store and audio types until their own headers land.

#include <QString>

#include <optional>
#include <variant>

namespace vesmar {

struct Segment {
    double start = 0;
    double end = 0;
    QString text;
    friend bool operator==(const Segment&, const Segment&) = default;
};

struct TranscriptEvent {
    struct Settled { Segment segment; friend bool operator==(const Settled&, const Settled&) = default; };
    struct Volatile { QString text; friend bool operator==(const Volatile&, const Volatile&) = default; };
    struct Failed { QString text; friend bool operator==(const Failed&, const Failed&) = default; };
    std::variant<Settled, Volatile, Failed> value;
    friend bool operator==(const TranscriptEvent&, const TranscriptEvent&) = default;
};

} // namespace vesmar

namespace vesmar {

enum class TranscriptLanguage { bg, cs, da, de, el, en, es, et, fi, fr, hr, hu, it, lt, lv, mt, nl, pl, pt, ro, ru, sk, sl, sv, uk };

struct MeetingModel {
    QString name;
    QString licence;
    QString attribution;
    friend bool operator==(const MeetingModel&, const MeetingModel&) = default;
};

} // namespace vesmar
