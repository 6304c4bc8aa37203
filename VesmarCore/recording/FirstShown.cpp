#include "FirstShown.h"

#include <algorithm>

namespace vesmar {

void FirstShown::recordShown(const std::vector<double>& starts, double at)
{
    if (starts.empty())
        return;
    const double m = *std::max_element(starts.begin(), starts.end());
    if (steps_.empty() || steps_.back().shownUpTo < m)
        steps_.push_back({at, m});
}

void FirstShown::recordTokens(int retained, const std::vector<double>& starts, double at)
{
    const auto r = std::size_t(std::clamp(retained, 0, int(starts_.size())));
    starts_.resize(r);
    starts_.insert(starts_.end(), starts.begin(), starts.end());
    if (firstSeen_.size() < starts_.size())
        firstSeen_.resize(starts_.size(), at);
    recordShown(starts, at);
}

std::vector<double> FirstShown::lags() const
{
    std::vector<double> out;
    const std::size_t n = std::min(starts_.size(), firstSeen_.size());
    for (std::size_t i = 0; i < n && !steps_.empty(); ++i) {
        auto step = std::lower_bound(steps_.begin(), steps_.end(), starts_[i],
                                     [](const Step& s, double start) { return s.shownUpTo < start; });
        if (step == steps_.end())
            step = std::prev(steps_.end());
        out.push_back(std::min(step->audioSeconds, firstSeen_[i]) - starts_[i]);
    }
    return out;
}

FirstShown::Summary FirstShown::Summary::of(std::vector<double> lags)
{
    std::sort(lags.begin(), lags.end());
    Summary s;
    const std::size_t n = lags.size();
    s.count = int(n);
    if (n == 0)
        return s;
    s.median = n % 2 ? lags[n / 2] : (lags[n / 2 - 1] + lags[n / 2]) / 2;
    s.p90 = lags[(9 * n + 9) / 10 - 1];
    s.max = lags.back();
    return s;
}

QString FirstShown::Summary::line() const
{
    auto text = [](const std::optional<double>& v) {
        return v ? QString::asprintf("%.2f s", *v) : QStringLiteral("n/a");
    };
    return QStringLiteral("first shown: median ") + text(median) + QStringLiteral(", p90 ") + text(p90)
        + QStringLiteral(", max ") + text(max) + QStringLiteral(" (") + QString::number(count) + QStringLiteral(" tokens)");
}

void FirstShownLog::onTokens(double audioSeconds, int retained, const std::vector<double>& starts)
{
    std::lock_guard lock(mutex_);
    state_.shown.recordTokens(retained, starts, audioSeconds);
}

void FirstShownLog::onPreview(double audioSeconds, const std::vector<double>& starts)
{
    std::lock_guard lock(mutex_);
    ++state_.previewResults;
    if (!starts.empty())
        ++state_.previewResultsWithWords;
    state_.shown.recordShown(starts, audioSeconds);
}

FirstShownLog::State FirstShownLog::snapshot() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

} // namespace vesmar
