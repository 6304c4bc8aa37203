#pragma once

// Conversions between Qt and ICU texts (both UTF-16), for code that uses ICU directly.
#include <QString>

#include <unicode/unistr.h>

namespace vesmar::text {

inline icu::UnicodeString toIcu(const QString& text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()));
}

inline QString fromIcu(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

} // namespace vesmar::text
