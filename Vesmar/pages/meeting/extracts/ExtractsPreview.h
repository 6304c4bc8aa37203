#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace vesmar {

// A forced state of the extracts views, set only by the screenshot tour: which extract,
// which of its versions, and the comparison instead of the editor.
struct ExtractsPreview {
    std::optional<QString> extract;
    std::optional<std::int64_t> version;
    bool compare = false;
    friend bool operator==(const ExtractsPreview&, const ExtractsPreview&) = default;
};

} // namespace vesmar
