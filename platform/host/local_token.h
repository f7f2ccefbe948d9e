#pragma once
// The local service token as the clients of VantrelService (the app and the tray) take it
// from the token file: the file's text, which must be UTF-8 (a leading byte-order mark is
// dropped), trimmed of white space at both ends; shorter than 24 characters (UTF-16 code
// units, as Windows and Qt count them) it counts as no token. Plain C++ so every client reads
// it the same way.

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::host {

inline constexpr std::size_t kMinimumLocalTokenLength = 24;

// The token in `content`, the bytes of a token file; none when it does not qualify.
std::optional<std::string> localTokenFromContent(std::string_view content);

// Whether the token can stand in an HTTP header line: a line break or another control
// character would add lines of its own.
bool fitsHeaderLine(std::string_view token);

// The token in the file at `nativePath`; none when it cannot be read or does not qualify.
std::optional<std::string> readLocalToken(const std::string &nativePath);

}  // namespace vantrel::host
