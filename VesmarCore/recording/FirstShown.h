#pragma once

#include <QString>

#include <mutex>
#include <optional>
#include <vector>

namespace vesmar {

// How soon live text reaches each streaming token, in seconds of audio fed.
class FirstShown {
public:
    struct Step {
        double audioSeconds = 0;
        double shownUpTo = 0;
    };
    struct Summary {
        int count = 0;
        std::optional<double> median;
        std::optional<double> p90;
        std::optional<double> max;

        static Summary of(std::vector<double> lags);
        QString line() const;
    };

    void recordShown(const std::vector<double>& starts, double at);
    void recordTokens(int retained, const std::vector<double>& starts, double at);
    std::vector<double> lags() const;

    const std::vector<double>& starts() const { return starts_; }
    const std::vector<double>& firstSeen() const { return firstSeen_; }
    const std::vector<Step>& steps() const { return steps_; }

private:
    std::vector<double> starts_;
    std::vector<double> firstSeen_;
    std::vector<Step> steps_;
};

// The replay's record of the live draft's measurement callbacks, from any thread.
class FirstShownLog {
public:
    struct State {
        FirstShown shown;
        int previewResults = 0;
        int previewResultsWithWords = 0;
    };

    void onTokens(double audioSeconds, int retained, const std::vector<double>& starts);
    void onPreview(double audioSeconds, const std::vector<double>& starts);
    State snapshot() const;

private:
    mutable std::mutex mutex_;
    State state_;
};

} // namespace vesmar
