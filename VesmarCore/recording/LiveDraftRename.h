#pragma once

#include <QString>

#include <optional>

namespace vesmar {

// Gives live drafts stored under the older suffix "_na-zywo.md" their current name
// "_live.md", once per meetings folder.
namespace LiveDraftRename {

// The number of drafts renamed, or nothing when the folder cannot be listed. A draft
// whose new name is taken keeps its old name; one failed move does not stop the others.
std::optional<long> run(const QString& folder);

} // namespace LiveDraftRename

} // namespace vesmar
