#include "whisper/WhisperModelFile.h"

#include "common/MappedFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <unistd.h>

namespace vesmar::whisper {

using namespace engines;

namespace {

// Quantized blocks changed layout before this version; older quantized files are refused.
constexpr std::int32_t quantizationVersion = 2;
constexpr std::int32_t quantizationFactor = 1000;

constexpr std::int64_t maxElements = std::int64_t{1} << 40;
constexpr std::uint32_t maxWordBytes = 4096;
constexpr std::int32_t maxNameBytes = 1024;

class Reader {
public:
    explicit Reader(std::FILE* file, std::int64_t size) : file_(file), remaining_(size) {}

    std::int64_t remaining() const { return remaining_; }

    bool read(void* out, std::int64_t bytes)
    {
        if (bytes < 0 || bytes > remaining_)
            return false;
        if (bytes > 0 && std::fread(out, 1, static_cast<std::size_t>(bytes), file_) != static_cast<std::size_t>(bytes))
            return false;
        remaining_ -= bytes;
        return true;
    }

    template <class T>
    bool read(T& value)
    {
        return read(&value, sizeof(T));
    }

private:
    std::FILE* file_;
    std::int64_t remaining_;
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::unexpected<LoadFailure> fail(LoadFailure::Kind kind, std::string detail = {})
{
    return std::unexpected(LoadFailure{kind, std::move(detail)});
}

bool inRange(std::int32_t v, std::int32_t lo, std::int32_t hi)
{
    return v >= lo && v <= hi;
}

bool plausible(const HyperParameters& h)
{
    return inRange(h.vocabularySize, 1, 1 << 20) && inRange(h.audioContext, 1, 1 << 16) &&
           inRange(h.audioState, 1, 1 << 14) && inRange(h.audioHeads, 1, 1 << 10) &&
           inRange(h.audioLayers, 1, 256) && inRange(h.textContext, 1, 1 << 16) &&
           inRange(h.textState, 1, 1 << 14) && inRange(h.textHeads, 1, 1 << 10) &&
           inRange(h.textLayers, 1, 256) && inRange(h.melBins, 1, 512) && h.fileType >= 0 &&
           h.audioState % h.audioHeads == 0 && h.textState % h.textHeads == 0;
}

} // namespace

std::int64_t Tensor::elementCount() const
{
    std::int64_t n = dims.empty() ? 0 : 1;
    for (std::int64_t d : dims)
        n *= d;
    return n;
}

const char* loadFailureName(LoadFailure::Kind kind)
{
    switch (kind) {
    case LoadFailure::Kind::unreadable: return "unreadable";
    case LoadFailure::Kind::notAModel: return "notAModel";
    case LoadFailure::Kind::truncated: return "truncated";
    case LoadFailure::Kind::badHyperParameters: return "badHyperParameters";
    case LoadFailure::Kind::badMelFilters: return "badMelFilters";
    case LoadFailure::Kind::badVocabulary: return "badVocabulary";
    case LoadFailure::Kind::badTensor: return "badTensor";
    case LoadFailure::Kind::unsupportedTensorType: return "unsupportedTensorType";
    case LoadFailure::Kind::duplicateTensor: return "duplicateTensor";
    case LoadFailure::Kind::missingTensor: return "missingTensor";
    case LoadFailure::Kind::wrongTensorShape: return "wrongTensorShape";
    case LoadFailure::Kind::outOfMemory: return "outOfMemory";
    case LoadFailure::Kind::cancelled: return "cancelled";
    }
    return "?";
}

std::expected<ModelFile, LoadFailure> readModelFile(const std::string& path, const std::function<bool()>& cancelled,
                                                    std::int64_t pieceBytes)
{
    pieceBytes = std::max<std::int64_t>(pieceBytes, 1);
    const auto fd = engines::openRegularFile(path);
    if (!fd)
        return fail(LoadFailure::Kind::unreadable, fd.error());
    std::unique_ptr<std::FILE, FileCloser> file(fdopen(*fd, "rb"));
    if (!file) {
        ::close(*fd);
        return fail(LoadFailure::Kind::unreadable);
    }
    if (std::fseek(file.get(), 0, SEEK_END) != 0)
        return fail(LoadFailure::Kind::unreadable);
    const long size = std::ftell(file.get());
    if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0)
        return fail(LoadFailure::Kind::unreadable);
    Reader in(file.get(), size);

    try {
        std::uint32_t magic = 0;
        if (!in.read(magic))
            return fail(LoadFailure::Kind::truncated, "magic");
        if (magic != modelFileMagic)
            return fail(LoadFailure::Kind::notAModel);

        ModelFile model;
        HyperParameters& h = model.hyperParameters;
        for (std::int32_t* field : {&h.vocabularySize, &h.audioContext, &h.audioState, &h.audioHeads, &h.audioLayers,
                                    &h.textContext, &h.textState, &h.textHeads, &h.textLayers, &h.melBins,
                                    &h.fileType}) {
            if (!in.read(*field))
                return fail(LoadFailure::Kind::truncated, "hyper-parameters");
        }
        if (!plausible(h))
            return fail(LoadFailure::Kind::badHyperParameters);

        std::int32_t filterCount = 0;
        if (!in.read(filterCount) || !in.read(model.filterBins))
            return fail(LoadFailure::Kind::truncated, "mel filters");
        if (filterCount != h.melBins || !inRange(model.filterBins, 1, 1 << 14))
            return fail(LoadFailure::Kind::badMelFilters);
        const std::int64_t filterValues = std::int64_t{filterCount} * model.filterBins;
        if (filterValues * 4 > in.remaining())
            return fail(LoadFailure::Kind::truncated, "mel filters");
        model.melFilters.resize(static_cast<std::size_t>(filterValues));
        if (!in.read(model.melFilters.data(), filterValues * 4))
            return fail(LoadFailure::Kind::truncated, "mel filters");
        // A filter that is not finite would turn every spectrum it touches into NaN.
        if (!std::all_of(model.melFilters.begin(), model.melFilters.end(), [](float v) { return std::isfinite(v); }))
            return fail(LoadFailure::Kind::badMelFilters);

        std::int32_t wordCount = 0;
        if (!in.read(wordCount))
            return fail(LoadFailure::Kind::truncated, "vocabulary");
        if (!inRange(wordCount, 0, h.vocabularySize))
            return fail(LoadFailure::Kind::badVocabulary);
        model.words.reserve(static_cast<std::size_t>(wordCount));
        for (std::int32_t i = 0; i < wordCount; ++i) {
            std::uint32_t length = 0;
            if (!in.read(length))
                return fail(LoadFailure::Kind::truncated, "vocabulary");
            if (length > maxWordBytes)
                return fail(LoadFailure::Kind::badVocabulary);
            std::string word(length, '\0');
            if (!in.read(word.data(), length))
                return fail(LoadFailure::Kind::truncated, "vocabulary");
            model.words.push_back(std::move(word));
        }

        while (in.remaining() > 0) {
            std::int32_t dimCount = 0, nameLength = 0, typeCode = 0;
            if (!in.read(dimCount) || !in.read(nameLength) || !in.read(typeCode))
                return fail(LoadFailure::Kind::truncated, "tensor header");
            if (!inRange(dimCount, 1, 4) || !inRange(nameLength, 1, maxNameBytes))
                return fail(LoadFailure::Kind::badTensor);
            Tensor tensor;
            std::int64_t elements = 1;
            for (std::int32_t d = 0; d < dimCount; ++d) {
                std::int32_t dim = 0;
                if (!in.read(dim))
                    return fail(LoadFailure::Kind::truncated, "tensor header");
                if (dim < 1 || elements > maxElements / dim)
                    return fail(LoadFailure::Kind::badTensor);
                elements *= dim;
                tensor.dims.push_back(dim);
            }
            std::string name(static_cast<std::size_t>(nameLength), '\0');
            if (!in.read(name.data(), nameLength))
                return fail(LoadFailure::Kind::truncated, "tensor header");
            const auto type = tensorTypeFromCode(typeCode);
            if (!type)
                return fail(LoadFailure::Kind::unsupportedTensorType, name);
            if (blockLength(*type) > 1 && h.fileType / quantizationFactor != quantizationVersion)
                return fail(LoadFailure::Kind::unsupportedTensorType, name);
            tensor.type = *type;
            if (tensor.dims[0] % blockLength(*type) != 0)
                return fail(LoadFailure::Kind::badTensor, name);
            const std::int64_t bytes =
                static_cast<std::int64_t>(rowBytes(*type, tensor.dims[0])) * (elements / tensor.dims[0]);
            if (bytes > in.remaining())
                return fail(LoadFailure::Kind::truncated, name);
            if (model.tensors.contains(name))
                return fail(LoadFailure::Kind::duplicateTensor, name);
            // Grown piece by piece as it is read: filling the whole tensor with zeros first
            // would itself take a while no cancel could cut short.
            tensor.data.reserve(static_cast<std::size_t>(bytes));
            for (std::int64_t done = 0; done < bytes;) {
                if (cancelled && cancelled())
                    return fail(LoadFailure::Kind::cancelled);
                const std::int64_t piece = std::min(pieceBytes, bytes - done);
                tensor.data.resize(static_cast<std::size_t>(done + piece));
                if (!in.read(tensor.data.data() + done, piece))
                    return fail(LoadFailure::Kind::truncated, name);
                done += piece;
            }
            model.tensors.emplace(std::move(name), std::move(tensor));
        }
        return model;
    } catch (const std::bad_alloc&) {
        return fail(LoadFailure::Kind::outOfMemory);
    }
}

} // namespace vesmar::whisper
