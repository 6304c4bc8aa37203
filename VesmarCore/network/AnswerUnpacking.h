#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <QByteArray>

// An answer's body unpacked as its content codings say, piece by piece as it arrives, each layer
// judged against what came so that a bomb is refused before it is held.
namespace vesmar::unpacking {

// How much is unpacked at a time: a compressed answer is judged piece by piece, never held whole.
constexpr std::size_t unpackPieceBytes = std::size_t{64} << 10;
// Past this many unpacked bytes, an answer that unpacks to more than `bombRatio` times what came
// is a bomb, not data: no answer the app reads packs that well. Each layer of a stacked coding
// is judged against what came.
constexpr std::int64_t bombFloorBytes = std::int64_t{10} << 20;
constexpr std::int64_t bombRatio = 40;
// More layers than any server stacks; each holds a window of its own.
constexpr std::size_t mostCodings = 8;

// One gzip or deflate layer of a body, unpacked as it arrives. Counts what it took and what it
// unpacked to; `came` counts what came of the whole body, which its bomb rule is judged against.
class Unpacker {
public:
    enum class Kind { gzip, deflate };
    Unpacker(Kind kind, const std::int64_t& came) : kind_(kind), came_(came) {}
    ~Unpacker()
    {
        if (started_)
            inflateEnd(&stream_);
    }
    Unpacker(const Unpacker&) = delete;
    Unpacker& operator=(const Unpacker&) = delete;

    enum class Fed { more, stopped, undecodable };
    // Hands each unpacked piece to take, which says whether to go on.
    template <class Take>
    Fed feed(const char* data, std::size_t size, Take&& take)
    {
        packed_ += static_cast<std::int64_t>(size);
        if (!started_) {
            // Which form a deflate layer is in shows in its first two bytes: a first piece of one
            // byte waits for the next.
            if (kind_ == Kind::deflate && first_.size() + static_cast<qsizetype>(size) < 2) {
                first_.append(data, static_cast<qsizetype>(size));
                return Fed::more;
            }
            if (!first_.isEmpty()) {
                first_.append(data, static_cast<qsizetype>(size));
                data = first_.constData();
                size = static_cast<std::size_t>(first_.size());
            }
            if (!begin(data))
                return Fed::undecodable;
        }
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        stream_.avail_in = static_cast<uInt>(size);
        return resume(take);
    }
    // Goes on with what the last feed left when it stopped.
    template <class Take>
    Fed resume(Take&& take)
    {
        while (started_ && stream_.avail_in > 0) {
            if (ended_) {
                // Another gzip member may follow; anything else after the end does not unpack.
                if (kind_ != Kind::gzip || inflateReset(&stream_) != Z_OK)
                    return Fed::undecodable;
                ended_ = false;
            }
            stream_.next_out = reinterpret_cast<Bytef*>(out_.get());
            stream_.avail_out = unpackPieceBytes;
            const int result = inflate(&stream_, Z_NO_FLUSH);
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
                return Fed::undecodable;
            ended_ = result == Z_STREAM_END;
            const std::size_t made = unpackPieceBytes - stream_.avail_out;
            unpacked_ += static_cast<std::int64_t>(made);
            if (isBomb())
                return Fed::undecodable;
            if (made > 0) {
                if (const Fed fed = take(out_.get(), made); fed != Fed::more)
                    return fed;
            }
            if (result == Z_BUF_ERROR && made == 0)
                break;
        }
        return Fed::more;
    }
    // Whether the layer ended where the packed stream ends.
    bool complete() const { return ended_ || (!started_ && packed_ == 0); }
    bool isBomb() const { return unpacked_ > bombFloorBytes && unpacked_ > bombRatio * came_; }

private:
    bool begin(const char* data)
    {
        // "deflate" should carry a zlib wrapper; some servers send the bare stream.
        int bits = 15 + 32;
        if (kind_ == Kind::deflate) {
            const auto b0 = static_cast<unsigned char>(data[0]);
            const auto b1 = static_cast<unsigned char>(data[1]);
            bits = (b0 & 0x0f) == 8 && (b0 * 256 + b1) % 31 == 0 ? 15 : -15;
        }
        started_ = inflateInit2(&stream_, bits) == Z_OK;
        if (started_)
            out_ = std::make_unique<char[]>(unpackPieceBytes);
        return started_;
    }

    Kind kind_;
    const std::int64_t& came_;
    z_stream stream_{};
    // What the next layer still reads from lives here, so a stopped layer can go on.
    std::unique_ptr<char[]> out_;
    // A deflate layer's first byte, until the second comes; what it reads from once it started.
    QByteArray first_;
    bool started_ = false;
    bool ended_ = false;
    std::int64_t packed_ = 0;
    std::int64_t unpacked_ = 0;
};

// A body's content codings, undone as it arrives: the last one applied first.
class Unpacking {
public:
    using Fed = Unpacker::Fed;

    Unpacking() = default;
    Unpacking(const Unpacking&) = delete;
    Unpacking& operator=(const Unpacking&) = delete;

    // The next coding the answer lists, lower-cased; false for one the app did not ask for.
    bool add(const QByteArray& coding)
    {
        if (coding == "identity")
            return true;
        Unpacker::Kind kind = Unpacker::Kind::gzip;
        if (coding == "deflate")
            kind = Unpacker::Kind::deflate;
        else if (coding != "gzip" && coding != "x-gzip")
            return false;
        if (layers_.size() == mostCodings)
            return false;
        layers_.insert(layers_.begin(), std::make_unique<Unpacker>(kind, came_));
        return true;
    }
    bool empty() const { return layers_.empty(); }

    // Hands each unpacked piece to take, which returns false to stop.
    template <class Take>
    Fed feed(const char* data, std::size_t size, Take&& take)
    {
        came_ += static_cast<std::int64_t>(size);
        const auto last = [&take](const char* piece, std::size_t n) { return take(piece, n) ? Fed::more : Fed::stopped; };
        return feedFrom(0, data, size, last);
    }
    bool complete() const
    {
        return std::all_of(layers_.begin(), layers_.end(), [](const auto& layer) { return layer->complete(); });
    }

    // Unpacks the rest of what came, keeping none of it: whether it shows a bomb. An answer refused
    // as too large is told apart so from a bomb, whose unpacked size passes any limit.
    bool restIsBomb()
    {
        const auto drop = [](const char*, std::size_t) { return Fed::more; };
        // The innermost first: what a layer has yet to read lies in the buffer of the one before.
        for (std::size_t i = layers_.size(); i-- > 0;) {
            const Fed fed = layers_[i]->resume([&](const char* piece, std::size_t n) { return feedFrom(i + 1, piece, n, drop); });
            if (fed == Fed::undecodable)
                break;
        }
        return std::any_of(layers_.begin(), layers_.end(), [](const auto& layer) { return layer->isBomb(); });
    }

private:
    template <class Take>
    Fed feedFrom(std::size_t layer, const char* data, std::size_t size, const Take& take)
    {
        if (layer == layers_.size())
            return take(data, size);
        return layers_[layer]->feed(data, size, [&](const char* piece, std::size_t n) {
            return feedFrom(layer + 1, piece, n, take);
        });
    }

    std::int64_t came_ = 0;
    std::vector<std::unique_ptr<Unpacker>> layers_;
};

} // namespace vesmar::unpacking
