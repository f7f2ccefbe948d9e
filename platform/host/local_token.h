#pragma once
// The local service token as the clients of VantrelService (the app and the tray) take it
// from the token file: the file's text, which must be UTF-8 (a leading byte-order mark is
// dropped), trimmed of white space at both ends; shorter than 24 characters (UTF-16 code
// units, as Windows and Qt count them) it counts as no token. The file is read as the
// service reads it (plain_files.h): a link, a FIFO, a device, anything but a plain file or a
// file of more than kMaxTokenFileBytes is no token either, exactly like a missing file.
// Plain C++ so every client reads it the same way.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::host {

inline constexpr std::size_t kMinimumLocalTokenLength = 24;
// A token file larger than this is not a token file.
inline constexpr std::size_t kMaxTokenFileBytes = 4096;

// The token in `content`, the bytes of a token file; none when it does not qualify.
std::optional<std::string> localTokenFromContent(std::string_view content);

// Whether the token can stand in an HTTP header line: a line break or another control
// character would add lines of its own.
bool fitsHeaderLine(std::string_view token);

// The token in the file at `path` (native); none when it cannot be read or does not qualify.
std::optional<std::string> readLocalToken(const std::filesystem::path &path);

}  // namespace vantrel::host
