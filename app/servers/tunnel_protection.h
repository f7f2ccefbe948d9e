#pragma once
// What leak protection and the DNS choice do to the managed configuration, beside the
// routing mode (split_routing.h). In normal mode protection claims every address of both
// families (AllowedIPs = 0.0.0.0/0, ::/0): with that one peer the tunnel service blocks
// everything outside the tunnel and lets DNS reach only the configuration's servers.
// Social-only routing is a split by design and keeps its ranges. The user's own DNS servers
// replace the DNS line in every mode; without them the server's line passes through.

#include <QString>
#include <QStringList>

namespace vantrel {

struct TunnelProtection {
    bool leakProtection = true;
    QStringList customDnsServers;  // empty: the server's DNS

    bool operator==(const TunnelProtection &) const = default;
};

// "0.0.0.0/0" and "::/0".
QStringList vantrelProtectedAllowedIps();

// The first DNS line of the text replaced by `servers` (joined by ", "), later DNS lines
// removed; without one a line is inserted right after the first [Interface] line, and
// without that the text comes back unchanged. Line ends (LF or CRLF) are kept.
QString replaceDnsInConfig(const QString &text, const QStringList &servers);

// A list of DNS servers as the user types it: addresses separated by commas, semicolons or
// white space, each kept once in canonical form; the first entry that is no address, if any.
struct DnsServerListReading {
    QStringList servers;
    QString badEntry;
};
DnsServerListReading vantrelReadDnsServerList(const QString &typed);

}  // namespace vantrel
