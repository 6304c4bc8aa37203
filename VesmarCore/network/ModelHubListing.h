#pragma once

#include "network/GatedTransport.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace vesmar::modelHub {

// The SHA-256 the hub gives for a file (64 lower-case hexadecimal digits), when it gives one.
using DigestLookup = std::function<std::optional<QString>(const CancellationToken&)>;

// Whether text is a SHA-256 written as 64 lower-case hexadecimal digits.
bool isDigest(const QString& text);

// The hub's listing of a repository's files at a revision: <hub>/api/models/<repository>/tree/<revision>.
QUrl listingURL(const QUrl& hub, const QString& repository, const QString& revision);

// Reads the listing and gives the digest of the named file from its large-file record; none
// when the listing does not read or lacks it.
DigestLookup fileDigest(GatedTransport transport, QUrl listing, QString fileName);

} // namespace vesmar::modelHub
