// The process's resident memory as the kernel counts it, for the benchmarks that report a peak.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace vesmar::bench {

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"); 0 when it is not there.
inline std::int64_t statusBytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    const std::string key = std::string(field) + ":";
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key, 0) == 0)
            return std::stoll(line.substr(key.size())) * 1024;
    }
    return 0;
}

// Starts a new peak of resident memory (the kernel's high-water mark).
inline void resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

} // namespace vesmar::bench
