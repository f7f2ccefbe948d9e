#pragma once
// The service's own files on Windows, opened the way a privileged process must open files
// in a folder that every local user may write to: never through a symbolic link, junction
// or other reparse point, and only when what is there is a plain file on disk.

#include <optional>
#include <string>

namespace vantrel::service {

// The token in the token file; none unless it is a plain file of at most
// kMaxTokenFileBytes with a token in it.
std::optional<std::string> readServiceTokenFile(const std::wstring &path);

// Appends `line` with one write, creating the file when absent (shared for reading and
// writing with other writers). Nothing is written unless the file is a plain file with no
// other name (a hard link would let anybody who can write to the folder aim the service at
// another file). Failures are ignored.
void appendLogLine(const std::wstring &path, const std::string &line);

}  // namespace vantrel::service
