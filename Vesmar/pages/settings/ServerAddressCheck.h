#pragma once

#include "network/OffMacModel.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace vesmar {

// The check of a server address as the user types it, before anything is sent: plain HTTP
// only to this computer or, for the user's own server, to the local network; a cloud
// server needs HTTPS. Shared by the sheets that take a server's address, with the check of
// the key typed beside it.
namespace ServerAddressCheck {

// The text trimmed and read as a URL reference; none when empty or unreadable.
std::optional<QUrl> addressURL(const QString& text);
// No user, no password, a host, and that host is this computer.
bool isOnThisComputer(const QString& text);
// The key of the message that says why the address cannot be used with the place, or none.
std::optional<QString> problemKey(const QString& text, OffMacPlace place);
// That message in the interface language.
std::optional<QString> problem(const QString& text, OffMacPlace place);
// Why a sheet's form cannot be sent: its address for the place, else its key (a blank key is
// no key; one that holds a control character other than tab cannot be sent).
std::optional<QString> formProblem(const QString& address, OffMacPlace place, const QString& key);

} // namespace ServerAddressCheck

} // namespace vesmar
