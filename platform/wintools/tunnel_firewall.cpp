#include "platform/wintools/tunnel_firewall.h"

#include "platform/wintools/host_command.h"
#include "platform/wintools/host_namespaces.h"
#include "platform/wintools/ip_address.h"
#include "platform/wintools/tunnel_config.h"

#include <QRegularExpression>

namespace vantrel::wintools {

using namespace Qt::StringLiterals;
namespace {

// One direction of traffic, in the words of its chain: the hook, which interface and which
// end of a packet are the far side's, and the neighbour discovery messages that pass.
struct Direction {
    QString hook;            // output or input
    QString device;          // oifname or iifname
    QString remote;          // daddr or saddr
    QString remotePort;      // dport or sport
    QString localPort;       // sport or dport
    QString neighbourTypes;  // router solicitations go out, advertisements and redirects come in
};

const Direction kOutgoing{u"output"_s, u"oifname"_s, u"daddr"_s,
                          u"dport"_s,  u"sport"_s,   u"nd-router-solicit, nd-neighbor-solicit, nd-neighbor-advert"_s};
const Direction kIncoming{u"input"_s, u"iifname"_s, u"saddr"_s,
                          u"sport"_s, u"dport"_s,   u"nd-router-advert, nd-neighbor-solicit, nd-neighbor-advert, nd-redirect"_s};

QString familyKeyword(const QString &address) {
    return ipFamilyOf(address) == IpFamily::V6 ? u"ip6"_s : u"ip"_s;
}

// Port 53 only to and from the listed servers, whatever the interface; nothing when none is
// listed.
QStringList dnsRules(const Direction &way, const QStringList &servers) {
    if (servers.isEmpty()) return {};
    QStringList rules;
    for (const QString &family : {u"ip"_s, u"ip6"_s}) {
        QStringList listed;
        for (const QString &server : servers) {
            if (familyKeyword(server) == family) listed << server;
        }
        if (listed.isEmpty()) continue;
        rules << u"meta l4proto { tcp, udp } th %1 53 %2 %3 { %4 } accept"_s.arg(way.remotePort, family, way.remote, listed.join(u", "_s));
    }
    rules << u"meta l4proto { tcp, udp } th %1 53 drop"_s.arg(way.remotePort);
    return rules;
}

QStringList endpointRules(const Direction &way, const QStringList &endpoints) {
    QStringList rules;
    for (const QString &endpoint : endpoints) {
        const QString address = endpointHost(endpoint);
        rules << u"%1 %2 %3 udp %4 %5 accept"_s.arg(familyKeyword(address), way.remote, address, way.remotePort, endpointPort(endpoint));
    }
    return rules;
}

QString chainText(const Direction &way, const TunnelFirewall &firewall) {
    QStringList rules{u"type filter hook %1 priority filter; policy drop;"_s.arg(way.hook)};
    rules << dnsRules(way, firewall.dnsServers);
    rules << u"%1 \"lo\" accept"_s.arg(way.device) << u"%1 \"%2\" accept"_s.arg(way.device, firewall.interfaceName);
    rules << endpointRules(way, firewall.endpoints);
    // The client's ends of DHCPv4 (68 to 67) and DHCPv6 (546 to 547).
    rules << u"meta nfproto ipv4 udp %1 68 udp %2 67 accept"_s.arg(way.localPort, way.remotePort);
    rules << u"meta nfproto ipv6 udp %1 546 udp %2 547 accept"_s.arg(way.localPort, way.remotePort);
    rules << u"icmpv6 type { %1 } accept"_s.arg(way.neighbourTypes);
    return u"\tchain %1 {\n\t\t%2\n\t}\n"_s.arg(way.hook, rules.join(u"\n\t\t"_s));
}

std::optional<QString> runNft(const QString &script) {
    const HostCommandResult result = runHostCommand(u"nft"_s, {u"-f"_s, u"-"_s}, script.toUtf8());
    if (result.ok()) return std::nullopt;
    return u"nft failed: %1"_s.arg(result.text());
}

// Declaring a table first makes deleting it succeed whether or not it existed.
QString removal(const QString &table) {
    return u"table inet %1\ndelete table inet %1\n"_s.arg(table);
}

}  // namespace

QString tunnelFirewallTable(const QString &interfaceName) {
    static const QRegularExpression outsideIdentifiers(u"[^A-Za-z0-9_]"_s);
    return u"vantrel_"_s + QString(interfaceName).replace(outsideIdentifiers, u"_"_s);
}

QString tunnelFirewallScript(const TunnelFirewall &firewall) {
    const QString table = tunnelFirewallTable(firewall.interfaceName);
    return removal(table) + u"table inet %1 {\n%2%3}\n"_s.arg(table, chainText(kOutgoing, firewall), chainText(kIncoming, firewall));
}

std::optional<QString> tunnelFirewallUnavailable() {
    if (inMachineNetworkNamespace()) {
        return u"refusing to raise the tunnel's firewall in the machine's own network namespace; run the tunnel in a network "
               "namespace of its own"_s;
    }
    if (findHostProgram(u"nft"_s).isEmpty()) return u"the tunnel's firewall needs nft (nftables), which this host lacks"_s;
    return std::nullopt;
}

std::optional<QString> raiseTunnelFirewall(const TunnelFirewall &firewall) {
    if (auto unavailable = tunnelFirewallUnavailable()) return unavailable;
    return runNft(tunnelFirewallScript(firewall));
}

void dropTunnelFirewall(const QString &interfaceName) {
    if (!tunnelFirewallUnavailable()) runNft(removal(tunnelFirewallTable(interfaceName)));
}

}  // namespace vantrel::wintools
