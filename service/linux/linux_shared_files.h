#pragma once
// The entries of the shared data directory as the Linux host looks at them for the protocol
// (whose a file is, and its removal for another user): every step below the data directory
// is taken without following a link, the last one included, so a link planted by a user
// never aims the service at a file elsewhere. Users are named by their uid.

#include "service/protocol/caller_access.h"

#include <optional>
#include <string>

namespace vantrel::service {

// The entry `relative` to the data directory ("state/prefs.json"), as it is; none when
// nothing is there.
std::optional<SharedFileFacts> sharedEntryFacts(const std::string &nativeDataDirectory, const std::string &relative);

// Removes that entry (a link itself, never a directory); true when nothing is there
// afterwards.
bool removeSharedEntry(const std::string &nativeDataDirectory, const std::string &relative);

}  // namespace vantrel::service
