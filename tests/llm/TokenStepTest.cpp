#include "common/GgufFile.h"
#include "llm/QwenModel.h"
#include "llm/RandomQwenModel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vesmar::llm {
namespace {

// Generation over a long context: the single-token step cuts the cached positions into spans
// and merges their softmax parts. Token by token it must give the logits of the batch path
// (which the plain forward pass checks) over the same tokens.
TEST(QwenTokenStep, LongContextMatchesTheBatchPath)
{
    RandomQwenModel spec;
    spec.config.blocks = 4; // one attention block
    const auto bytes = spec.writer().bytes();
    auto file = engines::GgufFile::parse(bytes);
    ASSERT_TRUE(file) << file.error();
    auto model = QwenModel::fromFile(std::move(*file));
    ASSERT_TRUE(model) << model.error();
    QwenContext batches(*model, 1000, 3, 512, false), tokens(*model, 1000, 3, 512, false);
    std::vector<std::int32_t> text(900);
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<std::int32_t>((i * 37 + i / 7) % 250);
    std::size_t done = 0;
    for (const std::size_t end : {150, 600, 900}) { // 1, 2 and 3 spans of at least 256
        SCOPED_TRACE(end);
        ASSERT_EQ(batches.decode(std::span(text).subspan(done, end - done), std::int64_t(done), true).status,
                  QwenContext::Status::ok);
        for (; done < end; ++done)
            ASSERT_EQ(tokens.decode(std::span(text).subspan(done, 1), std::int64_t(done), true).status,
                      QwenContext::Status::ok);
        double largest = 0, scale = 0;
        for (std::size_t v = 0; v < batches.logits().size(); ++v) {
            largest = std::max(largest, double(std::fabs(tokens.logits()[v] - batches.logits()[v])));
            scale = std::max(scale, double(std::fabs(batches.logits()[v])));
        }
        EXPECT_LT(largest / scale, 1e-4);
    }
}

} // namespace
} // namespace vesmar::llm
