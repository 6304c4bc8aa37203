/*
 * Compares and combines voice prints, puts an engine's raw turns in order and turns its errors
 * into text. The functions share no state and leave their arguments unchanged. Labels are taken
 * from the sorted turns, so voice numbering follows time and not the engine's order.
 */
#include "SpeakerEngine.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace vesmar {

namespace VoicePrint {

float cosine(std::span<const float> a, std::span<const float> b)
{
    const std::size_t n = a.size();
    if (n == 0 || b.size() != n)
        return -1.0f;
    float dot = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        dot += a[i] * b[i];
        aa += a[i] * a[i];
        bb += b[i] * b[i];
    }
    // Written as a negation so that a NaN sum is caught too, as well as the zero that would divide
    // by zero below.
    if (!(aa > 0) || !(bb > 0))
        return -1.0f;
    // Two roots instead of one root of the product: with both sums at 1e-30 the product would
    // underflow to zero in a float.
    return dot / (std::sqrt(aa) * std::sqrt(bb));
}

std::vector<float> weightedSum(std::span<const std::vector<float>> prints, std::span<const double> weights)
{
    if (prints.empty())
        return {};
    const std::size_t n = prints.front().size();
    // Stays all zeros when every print is skipped; cosine then gives -1 for it.
    std::vector<float> sum(n, 0.0f);
    const std::size_t pairs = std::min(prints.size(), weights.size());
    for (std::size_t p = 0; p < pairs; ++p) {
        const std::vector<float>& print = prints[p];
        if (print.size() != n)
            continue;
        float squares = 0;
        for (const float x : print)
            squares += x * x;
        if (!(squares > 0))
            continue;
        const float norm = std::sqrt(squares);
        const auto weight = static_cast<float>(weights[p]);
        // A print of {3, 4} has norm 5, so with weight 2 it adds {1.2, 1.6}; its own magnitude
        // does not count.
        for (std::size_t j = 0; j < n; ++j)
            sum[j] += print[j] / norm * weight;
    }
    return sum;
}

} // namespace VoicePrint

std::vector<Diarization::Turn> Diarization::sortedTurns(const std::vector<Turn>& turns)
{
    std::vector<Turn> kept;
    kept.reserve(turns.size());
    // Also false when either time is NaN, which keeps the ordering below consistent.
    for (const Turn& t : turns)
        if (t.start < t.end)
            kept.push_back(t);
    std::stable_sort(kept.begin(), kept.end(), [](const Turn& a, const Turn& b) {
        if (a.start != b.start)
            return a.start < b.start;
        return a.end < b.end;
    });
    return kept;
}

QStringList Diarization::speakerLabels(const std::vector<Turn>& turns)
{
    QStringList labels;
    std::set<QString> seen;
    // Turns B 0–2, A 2–3, B 3–4 give B, A: insert reports false for the second B.
    for (const Turn& t : sortedTurns(turns))
        if (seen.insert(t.speaker).second)
            labels.append(t.speaker);
    return labels;
}

QString describe(const SpeakerModelError& e)
{
    struct Visitor {
        QString operator()(const SpeakerModelError::ModelBroken& c) const
        {
            return QStringLiteral("modelBroken(%1)").arg(c.text);
        }
        QString operator()(const SpeakerModelError::EngineFailed& c) const
        {
            return QStringLiteral("engineFailed(%1)").arg(c.text);
        }
        QString operator()(const SpeakerModelError::ModelMissing&) const { return QStringLiteral("modelMissing"); }
        QString operator()(const SpeakerModelError::NetworkRefused&) const
        {
            return QStringLiteral("networkRefused");
        }
    };
    return std::visit(Visitor{}, e.value);
}

} // namespace vesmar
