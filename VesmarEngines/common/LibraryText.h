#pragma once

#include <string>

namespace vesmar::engines {

// A C library's error text, which libarchive and others may leave null.
inline std::string libraryText(const char* text, const char* fallback)
{
    return text && *text ? std::string(text) : std::string(fallback);
}

} // namespace vesmar::engines
