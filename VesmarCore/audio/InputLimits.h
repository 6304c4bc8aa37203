#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <variant>

namespace vesmar {

// The thresholds and time limits of one recording session, clamped when made.
class InputLimits {
public:
    using Seconds = std::chrono::duration<double>;

    // Stores the clamped values; logs once when clamping changed any of them.
    InputLimits(Seconds noData, Seconds reconnect, double zero, double quiet, double callSilence);

    // noData: time without audio before the warning (at least 0.01 s); reconnect: before a
    // capture rebuild (never before the warning); zero, quiet, callSilence: run lengths in
    // seconds (at least 0.1; not finite falls back to 10, 40 and 60).
    Seconds noData() const { return noData_; }
    Seconds reconnect() const { return reconnect_; }
    double zero() const { return zero_; }
    double quiet() const { return quiet_; }
    double callSilence() const { return callSilence_; }

    // The clamping alone, without logging.
    InputLimits clamped() const;
    // "noData 3.0 seconds, reconnect 5.0 seconds, zero 10.0, quiet 40.0, callSilence 60.0"
    QString text() const;

    friend bool operator==(const InputLimits&, const InputLimits&) = default;

private:
    struct Raw {};
    InputLimits(Raw, Seconds noData, Seconds reconnect, double zero, double quiet, double callSilence);

    Seconds noData_;
    Seconds reconnect_;
    double zero_;
    double quiet_;
    double callSilence_;
};

// The one-word health of the input.
struct InputState {
    struct Quiet {
        std::int64_t seconds = 0;
        friend bool operator==(const Quiet&, const Quiet&) = default;
    };
    struct Zero {
        std::int64_t seconds = 0;
        friend bool operator==(const Zero&, const Zero&) = default;
    };
    struct Ok {
        friend bool operator==(const Ok&, const Ok&) = default;
    };
    struct NoData {
        friend bool operator==(const NoData&, const NoData&) = default;
    };
    std::variant<Quiet, Zero, Ok, NoData> value = Ok{};
    friend bool operator==(const InputState&, const InputState&) = default;
};

} // namespace vesmar
