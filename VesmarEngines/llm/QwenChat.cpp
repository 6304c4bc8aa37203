#include "llm/QwenChat.h"

#include <algorithm>
#include <cmath>

namespace vesmar::llm {

std::optional<std::vector<QwenTokenizer::Piece>> chatPrompt(std::string_view chatTemplate, std::string_view system,
                                                            std::string_view user)
{
    if (chatTemplate.find("<|im_start|>") == std::string_view::npos)
        return std::nullopt;
    std::vector<QwenTokenizer::Piece> pieces{
        {"<|im_start|>system\n", true},
        {std::string(system), false},
        {"<|im_end|>\n<|im_start|>user\n", true},
        {std::string(user), false},
        {"<|im_end|>\n<|im_start|>assistant\n", true},
    };
    if (chatTemplate.find("<think>") != std::string_view::npos)
        pieces.push_back({"<think>\n\n</think>\n\n", true});
    return pieces;
}

std::int32_t Sampler::sample(std::span<const float> logits)
{
    struct Candidate {
        std::int32_t id;
        double logit;
    };
    std::vector<Candidate> candidates(logits.size());
    for (std::size_t i = 0; i < logits.size(); ++i)
        candidates[i] = {static_cast<std::int32_t>(i), logits[i]};
    if (candidates.empty())
        return -1;
    // Highest first; ties keep the lower id first so the pick is reproducible.
    auto higher = [](const Candidate& a, const Candidate& b) {
        return a.logit > b.logit || (a.logit == b.logit && a.id < b.id);
    };
    const std::size_t k = std::clamp<std::size_t>(settings_.topK, 1, candidates.size());
    std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(k), candidates.end(), higher);
    candidates.resize(k);

    auto probabilities = [&](double temperature) {
        std::vector<double> p(candidates.size());
        double sum = 0;
        for (std::size_t i = 0; i < p.size(); ++i)
            sum += (p[i] = std::exp((candidates[i].logit - candidates[0].logit) / temperature));
        for (auto& v : p)
            v /= sum;
        return p;
    };
    const auto p = probabilities(1.0);
    double cumulative = 0;
    std::size_t keep = candidates.size();
    for (std::size_t i = 0; i < p.size(); ++i) {
        cumulative += p[i];
        if (cumulative >= settings_.topP) {
            keep = i + 1;
            break;
        }
    }
    candidates.resize(std::max<std::size_t>(1, keep));

    const auto q = probabilities(settings_.temperature);
    const double r = std::uniform_real_distribution<double>(0.0, 1.0)(random_);
    double sum = 0;
    for (std::size_t i = 0; i < q.size(); ++i) {
        sum += q[i];
        if (r < sum)
            return candidates[i].id;
    }
    return candidates.back().id;
}

} // namespace vesmar::llm
