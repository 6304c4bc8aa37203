#include "common/TorchCheckpoint.h"
#include "support/TorchCheckpointWriter.h"

#include <gtest/gtest.h>

#include <span>
#include <string>

namespace vesmar::engines {
namespace {

using test::PickleWriter;

std::expected<std::map<std::string, TensorRecord>, std::string> read(const std::string& pickle)
{
    return readStateDictPickle(std::as_bytes(std::span(pickle)));
}

// Sizes whose top byte has its high bit set need a sign byte more; the offset 0 takes none.
TEST(TorchPickle, LongIntegersReadLikeShortOnes)
{
    const std::map<std::string, test::FixtureTensor> tensors{
        {"a", {{128, 3}, std::vector<float>(384, 0.5f)}},
        {"b", {{255}, std::vector<float>(255, 1.0f)}},
        {"c", {{70000}, std::vector<float>(70000, 2.0f)}},
    };
    PickleWriter plain;
    test::writeStateDict(plain, tensors);
    const auto expected = read(plain.bytes() + ".");
    ASSERT_TRUE(expected) << expected.error();
    for (auto integers : {PickleWriter::Integers::long1, PickleWriter::Integers::long4}) {
        SCOPED_TRACE(integers == PickleWriter::Integers::long1 ? "LONG1" : "LONG4");
        PickleWriter pickle;
        pickle.integers = integers;
        test::writeStateDict(pickle, tensors);
        const auto got = read(pickle.bytes() + ".");
        ASSERT_TRUE(got) << got.error();
        ASSERT_EQ(got->size(), expected->size());
        for (const auto& [name, record] : *expected) {
            SCOPED_TRACE(name);
            const TensorRecord& other = got->at(name);
            EXPECT_EQ(other.shape, record.shape);
            EXPECT_EQ(other.stride, record.stride);
            EXPECT_EQ(other.storageOffset, record.storageOffset);
            EXPECT_EQ(other.storageElements, record.storageElements);
        }
    }
}

TEST(TorchPickle, LongIntegersBeyondSixtyFourBitsAreRefused)
{
    for (const std::string& head : {std::string("\x8a\x09", 2), std::string("\x8b\x09\x00\x00\x00", 5)}) {
        const auto got = read(head + std::string(9, '\x01') + ".");
        ASSERT_FALSE(got);
        EXPECT_NE(got.error().find("too large"), std::string::npos) << got.error();
    }
}

} // namespace
} // namespace vesmar::engines
