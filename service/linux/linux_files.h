#pragma once
// The service's own files on Linux, opened the way a privileged process must open files in
// a folder that every local user may write to: never through a link, never blocking on a
// FIFO or a device, and only when what is there is a plain file.

#include <optional>
#include <string>

namespace vantrel::service {

// The token in the token file; none unless it is a regular file of at most
// kMaxTokenFileBytes with a token in it.
std::optional<std::string> readServiceTokenFile(const std::string &nativePath);

// Appends `line` with one write, creating the file when absent. Nothing is written unless
// the file is a regular file with no other name (a hard link would let anybody who can
// write to the folder aim the service at another file). Failures are ignored.
void appendLogLine(const std::string &nativePath, const std::string &line);

}  // namespace vantrel::service
