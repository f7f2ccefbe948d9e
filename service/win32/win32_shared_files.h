#pragma once
// The entries of the shared data directory as the Windows host looks at them for the
// protocol (whose a file is, and its removal for another user): an entry is opened as itself,
// never through a symbolic link or junction in its place, and only when it is the entry at
// that very path (no junction on the way leads elsewhere). Users are named by their SID.

#include "service/protocol/caller_access.h"

#include <optional>
#include <string>

namespace vantrel::service {

// The entry at `path` as it is; none when nothing is there or it lies elsewhere.
std::optional<SharedFileFacts> sharedFileFacts(const std::wstring &path);

// Removes the entry at `path` (a link itself, never a directory); true when nothing is
// there afterwards.
bool removeSharedFileEntry(const std::wstring &path);

}  // namespace vantrel::service
