#pragma once
// Small files in folders that other local users may write to (the token file, the logs),
// opened the way a program must that anybody could try to aim at something else: never
// through a link (on Windows: any reparse point), never blocking on a FIFO or a device, only
// when what is there is a plain file on disk, and never reading more than the caller can
// take. Plain C++ for the client, the service, the runners and the stand-ins alike. Paths are
// native (UTF-8 on Linux, UTF-16 on Windows).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::host {

// The file's bytes; none when it is missing, a link, anything but a plain file, larger than
// `maxBytes` or unreadable.
std::optional<std::string> readPlainFile(const std::filesystem::path &path, std::size_t maxBytes);

// Appends `bytes` with one write (lines of concurrent writers stay whole), creating the file
// when absent; a created file gets `newFileMode` when given (POSIX permission bits; Windows
// keeps the folder's inherited grants). Nothing is written unless the file is a plain file
// with no other name: a hard link would aim the writer at another file just as a symbolic
// one would. False when nothing was written.
bool appendToPlainFile(const std::filesystem::path &path, std::string_view bytes, std::optional<unsigned> newFileMode = std::nullopt);

}  // namespace vantrel::host
