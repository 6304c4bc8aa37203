#pragma once

#include <cstdint>
#include <string>

// Tar archives byte by byte, for fixtures whose headers say what the data does not hold.
namespace vesmar::test {

// A ustar header for a regular file; sizes beyond eleven octal digits in base 256.
std::string tarHeader(const std::string& name, std::uint64_t size);

// The bytes as one gzip member.
std::string gzipped(const std::string& bytes);

} // namespace vesmar::test
