/*
 * Builds tar headers field by field in a zero-filled 512-byte block, and compresses finished bytes
 * in memory with zlib.
 */
#include "support/TarBytes.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace vesmar::test {

std::string tarHeader(const std::string& name, std::uint64_t size)
{
    std::string h(512, '\0');
    // The name field is 100 bytes; a longer name would run into the mode that follows.
    std::memcpy(h.data(), name.data(), name.size());
    std::memcpy(h.data() + 100, "0000644", 7);
    std::memcpy(h.data() + 108, "0000000", 7);
    std::memcpy(h.data() + 116, "0000000", 7);
    // Eleven octal digits end at 8^11 - 1, which is 2^33 - 1. From 2^33 on, the top bit of the
    // first byte marks a big-endian binary number.
    if (size < (std::uint64_t{1} << 33)) {
        std::snprintf(h.data() + 124, 12, "%011llo", static_cast<unsigned long long>(size));
    } else {
        h[124] = static_cast<char>(0x80);
        for (int i = 0; i < 8; ++i)
            h[135 - i] = static_cast<char>((size >> (8 * i)) & 0xff);
    }
    std::memcpy(h.data() + 136, "00000000000", 11);
    h[156] = '0';
    std::memcpy(h.data() + 257, "ustar\0" "00", 8);
    // The checksum counts its own field as eight spaces, so they must be in place before the sum.
    std::memset(h.data() + 148, ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : h)
        sum += c;
    std::snprintf(h.data() + 148, 8, "%06o", sum);
    return h;
}

std::string gzipped(const std::string& bytes)
{
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // With room for the worst case, one deflate call can finish the stream.
    std::string out(deflateBound(&z, bytes.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&z, Z_FINISH);
    deflateEnd(&z);
    if (status != Z_STREAM_END)
        throw std::runtime_error("deflate");
    out.resize(z.total_out);
    return out;
}

} // namespace vesmar::test
