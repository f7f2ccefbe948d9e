/*
 * Classifies, resolves and parses IP address text with the C library's inet_pton, inet_ntop and
 * getaddrinfo. ipFamilyOf is the base check: resolvedIpAddress uses it to return literals
 * unchanged, and parseIpRange uses it to validate the address part. isWholeAddressSpace builds on
 * parseIpRange and also requires a zero prefix and an all-zero address.
 */
#include "platform/wintools/ip_address.h"

#include <algorithm>
#include <iterator>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

namespace vantrel::wintools {
namespace {

QString addressText(const sockaddr &address) {
    char text[INET6_ADDRSTRLEN] = {};
    // Any family other than AF_INET6 is read as an IPv4 address.
    const void *raw = address.sa_family == AF_INET6 ? static_cast<const void *>(&reinterpret_cast<const sockaddr_in6 &>(address).sin6_addr)
                                                    : static_cast<const void *>(&reinterpret_cast<const sockaddr_in &>(address).sin_addr);
    return inet_ntop(address.sa_family, raw, text, sizeof text) ? QString::fromLatin1(text) : QString();
}

}  // namespace

std::optional<IpFamily> ipFamilyOf(const QString &text) {
    const QByteArray ascii = text.toLatin1();
    unsigned char buffer[sizeof(in6_addr)];
    // IPv4 is tried first, and the buffer is large enough for either family.
    if (inet_pton(AF_INET, ascii.constData(), buffer) == 1) return IpFamily::V4;
    if (inet_pton(AF_INET6, ascii.constData(), buffer) == 1) return IpFamily::V6;
    return std::nullopt;
}

QString resolvedIpAddress(const QString &host) {
    if (ipFamilyOf(host)) return host;
    addrinfo hints{};
    // The datagram socket type keeps getaddrinfo to one entry per address. The family is left
    // open, so IPv4 or IPv6 may come first, and only the first entry is used.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *found = nullptr;
    // A resolver failure gives an empty string.
    if (getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &found) != 0 || found == nullptr) return {};
    const QString text = addressText(*found->ai_addr);
    freeaddrinfo(found);
    return text;
}

std::optional<IpRange> parseIpRange(const QString &text) {
    const qsizetype slash = text.indexOf(u'/');
    const std::optional<IpFamily> family = ipFamilyOf(slash < 0 ? text : text.left(slash));
    if (!family) return std::nullopt;
    const int wholeAddress = *family == IpFamily::V4 ? 32 : 128;
    if (slash < 0) return IpRange{*family, wholeAddress};
    bool ok = false;
    const int prefix = text.mid(slash + 1).toInt(&ok);
    if (!ok || prefix < 0 || prefix > wholeAddress) return std::nullopt;
    return IpRange{*family, prefix};
}

bool isWholeAddressSpace(const QString &range) {
    const std::optional<IpRange> parsed = parseIpRange(range.trimmed());
    if (!parsed || parsed->prefixLength != 0) return false;
    unsigned char bytes[sizeof(in6_addr)] = {};
    const QByteArray address = range.trimmed().section(u'/', 0, 0).toLatin1();
    inet_pton(parsed->family == IpFamily::V4 ? AF_INET : AF_INET6, address.constData(), bytes);
    return std::all_of(std::begin(bytes), std::end(bytes), [](unsigned char byte) { return byte == 0; });
}

}  // namespace vantrel::wintools
