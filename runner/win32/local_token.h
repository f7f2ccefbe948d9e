#pragma once
// The local token the tray sends to VantrelService, taken from the token file's bytes the
// way the app takes it: strict UTF-8 with a leading byte-order mark dropped, trimmed of
// white space (Unicode's space separators, tab to carriage return, U+0085), and at least
// 24 UTF-16 code units long. Plain C++, so the Linux tests check it against the app.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::runner {

inline constexpr std::size_t kMinimumLocalTokenLength = 24;  // UTF-16 code units

// The token's UTF-8 bytes, or none when the bytes are not UTF-8 or the trimmed text is too
// short.
std::optional<std::string> localTokenFromFileBytes(std::string_view bytes);

}  // namespace vantrel::runner
