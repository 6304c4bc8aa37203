/*
 * Checks VoicePrint's vector arithmetic: cosine similarity, the threshold it is held against, and
 * the weighted sum of prints. Tables of named cases run through one loop, so a failure prints the
 * case's name. The tables also fix the results for empty, mismatched and all-zero prints.
 */
#include "speakers/SpeakerEngine.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vesmar;

namespace {

using Print = std::vector<float>;

TEST(VoicePrint, CosineCases)
{
    struct Case {
        const char* name;
        Print a;
        Print b;
        float expected;
    };
    // Input without a usable cosine gives -1, not NaN. Opposite prints give -1 too, so the value
    // alone does not tell the two apart.
    const std::vector<Case> cases = {
        {"both empty", {}, {}, -1.0f},
        {"lengths 3 and 4", {1, 2, 3}, {1, 2, 3, 4}, -1.0f},
        {"all-zero print", {0, 0, 0}, {1, 2, 3}, -1.0f},
        {"with itself", {0.3f, -1.2f, 4.5f}, {0.3f, -1.2f, 4.5f}, 1.0f},
        {"with its negation", {0.3f, -1.2f, 4.5f}, {-0.3f, 1.2f, -4.5f}, -1.0f},
        {"orthogonal", {1, 0}, {0, 1}, 0.0f},
        {"three quarters", {1, 0}, {0.75f, std::sqrt(1 - 0.75f * 0.75f)}, 0.75f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(VoicePrint::cosine(c.a, c.b), c.expected, 1e-6) << c.name;
}

TEST(VoicePrint, ThresholdIsInclusive)
{
    EXPECT_EQ(VoicePrint::matchThreshold, 0.75f);
    // |b| is exactly 8, so the cosine is exactly 6 / 8.
    const Print a{1, 0, 0, 0, 0};
    const Print b{6, 4, 2, 2, 2};
    EXPECT_EQ(VoicePrint::cosine(a, b), 0.75f);
    EXPECT_GE(VoicePrint::cosine(a, b), VoicePrint::matchThreshold);
    // This vector has length 1, so its cosine with {1, 0} is its first element, 0.7499.
    const Print below{0.7499f, std::sqrt(1 - 0.7499f * 0.7499f)};
    EXPECT_LT(VoicePrint::cosine(Print{1, 0}, below), VoicePrint::matchThreshold);
}

TEST(VoicePrint, WeightedSumCases)
{
    struct Case {
        const char* name;
        std::vector<Print> prints;
        std::vector<double> weights;
        Print expected;
    };
    // Prints are scaled to length 1 before weighting, and the sum is not scaled back: {3, 4} and
    // {6, 8} both become {0.6, 0.8}, and weights 1 + 3 give {2.4, 3.2}.
    const std::vector<Case> cases = {
        {"no prints", {}, {}, {}},
        {"first print empty", {{}, {1, 2}}, {1, 1}, {}},
        {"one weight uses the first print alone", {{3, 4}, {0, 1}}, {1}, {0.6f, 0.8f}},
        {"weight scales the unit print", {{3, 4}}, {2}, {1.2f, 1.6f}},
        {"other length skipped", {{3, 4}, {1, 2, 3}}, {1, 5}, {0.6f, 0.8f}},
        {"all-zero print skipped", {{3, 4}, {0, 0}}, {1, 5}, {0.6f, 0.8f}},
        {"zero weight changes nothing", {{3, 4}, {0, 7}}, {1, 0}, {0.6f, 0.8f}},
        {"equal prints add their weights", {{3, 4}, {6, 8}}, {1, 3}, {2.4f, 3.2f}},
    };
    for (const Case& c : cases) {
        const Print sum = VoicePrint::weightedSum(c.prints, c.weights);
        ASSERT_EQ(sum.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < sum.size(); ++i)
            EXPECT_NEAR(sum[i], c.expected[i], 1e-6) << c.name << " element " << i;
    }
}

} // namespace
