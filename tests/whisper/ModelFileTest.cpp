#include "ModelFixture.h"

#include "whisper/WhisperModelFile.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace vesmar::whisper {

using namespace engines;
namespace {

using test::TinyModel;
using Kind = LoadFailure::Kind;

class WhisperModelFile : public ::testing::Test {
protected:
    std::string writeBytes(const std::string& bytes)
    {
        const std::string path = dir.filePath(QStringLiteral("model.bin")).toStdString();
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    QTemporaryDir dir;
};

TEST_F(WhisperModelFile, ReadsEveryTensorType)
{
    for (TensorType type : {TensorType::f32, TensorType::f16, TensorType::q8_0, TensorType::q5_0, TensorType::q5_1}) {
        SCOPED_TRACE(tensorTypeName(type));
        TinyModel tiny;
        tiny.matrixType = type;
        const auto model = readModelFile(writeBytes(tiny.bytes()));
        ASSERT_TRUE(model.has_value()) << loadFailureName(model.error().kind) << " " << model.error().detail;
        EXPECT_EQ(model->hyperParameters.vocabularySize, 51865);
        EXPECT_EQ(model->hyperParameters.melBins, 80);
        EXPECT_EQ(model->filterBins, 201);
        EXPECT_EQ(model->melFilters.size(), 80u * 201u);
        ASSERT_EQ(model->words.size(), 300u);
        EXPECT_EQ(model->words[65], "A");
        EXPECT_EQ(model->tensors.size(), 7u + 15u + 4u + 24u);
        const Tensor& query = model->tensors.at("decoder.blocks.0.attn.query.weight");
        EXPECT_EQ(query.type, type);
        EXPECT_EQ(query.dims, (std::vector<std::int64_t>{32, 32}));
        EXPECT_EQ(query.data.size(), rowBytes(type, 32) * 32);
        EXPECT_EQ(model->tensors.at("encoder.conv1.weight").dims, (std::vector<std::int64_t>{3, 80, 32}));
        EXPECT_EQ(model->tensors.at("encoder.blocks.0.attn_ln.bias").type, TensorType::f32);
    }
}

TEST_F(WhisperModelFile, ReadsLargeV3MelBins)
{
    TinyModel tiny;
    tiny.melBins = 128;
    tiny.vocabularySize = 51866;
    const auto model = readModelFile(writeBytes(tiny.bytes()));
    ASSERT_TRUE(model.has_value());
    EXPECT_EQ(model->melFilters.size(), 128u * 201u);
}

TEST_F(WhisperModelFile, RefusesDamagedFiles)
{
    TinyModel tiny;
    const std::string good = tiny.bytes();
    const std::size_t tensors = test::firstTensorOffset(tiny);
    auto put = [](std::string bytes, std::size_t at, std::int32_t v) {
        std::memcpy(bytes.data() + at, &v, 4);
        return bytes;
    };
    auto duplicated = [&] {
        // The first tensor record again at the end.
        const std::size_t firstSize = 12 + 8 + std::strlen("encoder.positional_embedding") + 32 * 1500 * 4;
        return good + good.substr(tensors, firstSize);
    };
    struct Case {
        const char* name;
        std::string bytes;
        Kind kind;
    };
    const Case cases[] = {
        {"empty", "", Kind::truncated},
        {"wrong magic", put(good, 0, 0x46464952), Kind::notAModel},
        {"cut in the parameters", good.substr(0, 20), Kind::truncated},
        {"cut in the filters", good.substr(0, 200), Kind::truncated},
        {"cut in the words", good.substr(0, tensors - 3), Kind::truncated},
        {"cut in a tensor header", good.substr(0, tensors + 10), Kind::truncated},
        {"cut in tensor data", good.substr(0, tensors + 100), Kind::truncated},
        {"last byte missing", good.substr(0, good.size() - 1), Kind::truncated},
        {"negative vocabulary", put(good, 4, -5), Kind::badHyperParameters},
        {"heads not dividing the state", put(good, 16, 3), Kind::badHyperParameters},
        {"huge mel bins", put(good, 40, 100000), Kind::badHyperParameters},
        {"filter count differs", put(good, 48, 81), Kind::badMelFilters},
        {"filter bins negative", put(good, 52, -1), Kind::badMelFilters},
        {"filter not a number", put(good, 56 + 4 * 7, 0x7fc00000), Kind::badMelFilters},
        {"filter infinite", put(good, 56 + 80 * 201 * 4 - 4, 0x7f800000), Kind::badMelFilters},
        {"filter minus infinity", put(good, 56, std::int32_t(0xff800000u)), Kind::badMelFilters},
        {"more words than the vocabulary", put(good, 56 + 80 * 201 * 4, 60000), Kind::badVocabulary},
        {"huge word", put(good, 60 + 80 * 201 * 4, 1 << 30), Kind::badVocabulary},
        {"five dimensions", put(good, tensors, 5), Kind::badTensor},
        {"negative name length", put(good, tensors + 4, -1), Kind::badTensor},
        {"unsupported type q4_0", put(good, tensors + 8, 2), Kind::unsupportedTensorType},
        {"unknown type", put(good, tensors + 8, 99), Kind::unsupportedTensorType},
        {"zero dimension", put(good, tensors + 12, 0), Kind::badTensor},
        {"dimension past the file", put(good, tensors + 16, 1 << 30), Kind::truncated},
        {"duplicate tensor", duplicated(), Kind::duplicateTensor},
    };
    for (const auto& c : cases) {
        const auto model = readModelFile(writeBytes(c.bytes));
        ASSERT_FALSE(model.has_value()) << c.name;
        EXPECT_EQ(model.error().kind, c.kind) << c.name << ": " << loadFailureName(model.error().kind);
    }
    EXPECT_EQ(readModelFile(dir.filePath(QStringLiteral("absent.bin")).toStdString()).error().kind, Kind::unreadable);
}

TEST_F(WhisperModelFile, RefusesQuantizedTensorsOfAnOlderQuantizationVersion)
{
    TinyModel tiny;
    tiny.matrixType = TensorType::q8_0;
    std::string bytes = tiny.bytes();
    const std::int32_t oldVersion = 1000 + 7;
    std::memcpy(bytes.data() + 44, &oldVersion, 4);
    const auto model = readModelFile(writeBytes(bytes));
    ASSERT_FALSE(model.has_value());
    EXPECT_EQ(model.error().kind, Kind::unsupportedTensorType);
}

// A read the caller no longer wants (the application quits while a pass loads its model)
// stops at the next tensor instead of reading the rest of a file of gigabytes.
TEST_F(WhisperModelFile, AReadStopsAtTheNextTensorOnceCancelled)
{
    TinyModel tiny;
    const std::string path = writeBytes(tiny.bytes());
    int asked = 0;
    const auto whole = readModelFile(path, [&] {
        ++asked;
        return false;
    });
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(asked, int(whole->tensors.size())) << "asked before each tensor";

    asked = 0;
    const auto stopped = readModelFile(path, [&] { return ++asked > 3; });
    ASSERT_FALSE(stopped.has_value());
    EXPECT_EQ(stopped.error().kind, Kind::cancelled);
    EXPECT_EQ(asked, 4) << "nothing more is read once it is cancelled";
}

// A cancel is asked between pieces of a tensor too, not only between tensors: a published
// model may keep gigabytes in one tensor, whose read a quit should not wait for.
TEST_F(WhisperModelFile, ACancelIsAskedInsideATensorsRead)
{
    TinyModel tiny;
    const std::size_t tensorBytes = 32 * 1500 * 4;
    const std::size_t record = 12 + 8 + std::strlen("encoder.positional_embedding") + tensorBytes;
    const std::string path = writeBytes(tiny.bytes().substr(0, test::firstTensorOffset(tiny) + record));
    constexpr std::int64_t piece = 4096;
    const int pieces = int((tensorBytes + piece - 1) / piece);

    int asked = 0;
    const auto whole = readModelFile(path, [&] {
        ++asked;
        return false;
    }, piece);
    ASSERT_TRUE(whole.has_value()) << loadFailureName(whole.error().kind);
    ASSERT_EQ(whole->tensors.size(), 1u);
    EXPECT_EQ(whole->tensors.begin()->second.data.size(), tensorBytes);
    EXPECT_EQ(asked, pieces) << "asked before each piece of the one tensor";

    for (const int at : {2, pieces / 2, pieces}) {
        SCOPED_TRACE(at);
        asked = 0;
        const auto stopped = readModelFile(path, [&] { return ++asked == at; }, piece);
        ASSERT_FALSE(stopped.has_value());
        EXPECT_EQ(stopped.error().kind, Kind::cancelled);
        EXPECT_EQ(asked, at) << "nothing more is read once it is cancelled";
    }
}

TEST_F(WhisperModelFile, EveryTruncationOfTheHeadIsAFailure)
{
    TinyModel tiny;
    tiny.storedWords = 20;
    tiny.melBins = 1;
    const std::string good = tiny.bytes();
    const std::size_t tensors = test::firstTensorOffset(tiny);
    // Every length through the parameters, then a spread of lengths through the rest.
    for (std::size_t length = 0; length < tensors + 200; length += length < 64 ? 1 : 7) {
        if (length == tensors)
            continue; // ends cleanly before the first tensor; the network then misses its tensors
        const auto model = readModelFile(writeBytes(good.substr(0, length)));
        ASSERT_FALSE(model.has_value()) << length;
        ASSERT_EQ(model.error().kind, Kind::truncated) << length;
    }
}

} // namespace
} // namespace vesmar::whisper
