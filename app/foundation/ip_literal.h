#pragma once
// IP address literals as the user types them and as a WireGuard configuration carries them
// (the DNS line): IPv4 in the dotted form of four decimal numbers, IPv6 in any of its
// spellings, without a zone. Anything else — host names, ranges, short or octal IPv4 forms
// that some parsers accept — is no address here.

#include <QString>

#include <optional>

namespace vantrel {

// The address in its canonical text ("1.1.1.1", "2606:4700::1111"); none when `text` is not one.
std::optional<QString> vantrelIpLiteral(const QString &text);

}  // namespace vantrel
