#pragma once
// Address text as the stand-ins need it, read with the C library's parsers: every tool runs
// as a short process of its own, and each library it loads is paid again at every start.

#include <QString>

#include <optional>

namespace vantrel::wintools {

enum class IpFamily { V4, V6 };

// The family of a literal address; none for host names and anything else.
std::optional<IpFamily> ipFamilyOf(const QString &text);

// A literal address as it is, otherwise the first address the resolver gives; empty when none.
QString resolvedIpAddress(const QString &host);

struct IpRange {
    IpFamily family;
    int prefixLength;  // the whole address when the text names no prefix
};

// "10.0.0.0/8", "::/0", "192.0.2.1"; none when the address or the prefix is not valid.
std::optional<IpRange> parseIpRange(const QString &text);

// "0.0.0.0/0" or "::/0" in any spelling; not "192.0.2.1/0", whose address is not the range's.
bool isWholeAddressSpace(const QString &range);

}  // namespace vantrel::wintools
