// Tar archives, plain or compressed, every member read.
#include "FuzzInput.h"

#include "common/TarArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const vesmar::fuzz::InputFile input(data, size);
    (void)vesmar::engines::TarArchive::open(input.path(), [](const std::string&) { return true; },
                                               std::uint64_t{64} << 20);
    return 0;
}
