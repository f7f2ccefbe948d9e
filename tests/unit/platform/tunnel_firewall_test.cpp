// When the stand-in raises the tunnel's firewall, and the nftables script it raises.

#include "platform/wintools/tunnel_firewall.h"
#include "platform/wintools/ip_address.h"
#include "platform/wintools/tunnel_config.h"
#include "platform/wintools/tunnel_dns.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace vantrel::wintools;

namespace {

// A parse failure is recorded without stopping the test, and the default configuration stands in
// so the remaining cases still run.
TunnelConfig parsed(const QString &text) {
    QString error;
    const auto config = parseTunnelConfig(text, &error);
    EXPECT_TRUE(config) << error.toStdString();
    return config.value_or(TunnelConfig{});
}

}  // namespace

// True only for exactly one peer with at least one range covering a whole address space, across
// all its AllowedIPs lines; the two /1 halves, a nonzero address with /0, no peer or a second peer
// each give false.
TEST(TunnelFirewall, OnlyOnePeerThatClaimsAWholeAddressSpaceRaisesIt) {
    const QString interface = u"[Interface]\nPrivateKey = k\n"_s;
    const struct {
        const char *name;
        QString text;
        bool claims;
    } cases[] = {
        {"one peer, IPv4 /0", interface + u"[Peer]\nAllowedIPs = 0.0.0.0/0\n"_s, true},
        {"one peer, IPv6 /0 in a second line", interface + u"[Peer]\nAllowedIPs = 10.0.0.0/8\nAllowedIPs = ::0/0\n"_s, true},
        {"the two halves", interface + u"[Peer]\nAllowedIPs = 0.0.0.0/1, 128.0.0.0/1\n"_s, false},
        {"an address that is not the range's", interface + u"[Peer]\nAllowedIPs = 192.0.2.1/0\n"_s, false},
        {"no peer", interface, false},
        {"two peers", interface + u"[Peer]\nAllowedIPs = 0.0.0.0/0\n[Peer]\nAllowedIPs = 10.0.0.0/8\n"_s, false},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(tunnelClaimsEverything(parsed(row.text)), row.claims);
    }
}

// The script first declares the table so the delete after it cannot fail on a missing table, then
// redefines it whole. Dots and dashes in the interface name become underscores in the table name,
// while oifname and iifname keep the name verbatim. Since an accept or drop ends the rule walk,
// port 53 to any unlisted server is dropped before the tunnel-interface accept can pass it. The
// input chain mirrors the output chain, with source and destination swapped.
TEST(TunnelFirewall, ScriptReplacesTheTunnelsTableAtomically) {
    // The endpoint list mixes an IPv4 address and a bracketed IPv6 one; the brackets are gone in
    // the ip6 rules.
    const TunnelFirewall firewall{u"Corlix.Dev-1"_s, {u"192.0.2.1:51820"_s, u"[2001:db8::1]:443"_s}, {u"10.78.0.1"_s, u"fd00::53"_s}};
    const QString expected =
        uR"(table inet vantrel_Corlix_Dev_1
delete table inet vantrel_Corlix_Dev_1
table inet vantrel_Corlix_Dev_1 {
	chain output {
		type filter hook output priority filter; policy drop;
		meta l4proto { tcp, udp } th dport 53 ip daddr { 10.78.0.1 } accept
		meta l4proto { tcp, udp } th dport 53 ip6 daddr { fd00::53 } accept
		meta l4proto { tcp, udp } th dport 53 drop
		oifname "lo" accept
		oifname "Corlix.Dev-1" accept
		ip daddr 192.0.2.1 udp dport 51820 accept
		ip6 daddr 2001:db8::1 udp dport 443 accept
		meta nfproto ipv4 udp sport 68 udp dport 67 accept
		meta nfproto ipv6 udp sport 546 udp dport 547 accept
		icmpv6 type { nd-router-solicit, nd-neighbor-solicit, nd-neighbor-advert } accept
	}
	chain input {
		type filter hook input priority filter; policy drop;
		meta l4proto { tcp, udp } th sport 53 ip saddr { 10.78.0.1 } accept
		meta l4proto { tcp, udp } th sport 53 ip6 saddr { fd00::53 } accept
		meta l4proto { tcp, udp } th sport 53 drop
		iifname "lo" accept
		iifname "Corlix.Dev-1" accept
		ip saddr 192.0.2.1 udp sport 51820 accept
		ip6 saddr 2001:db8::1 udp sport 443 accept
		meta nfproto ipv4 udp dport 68 udp sport 67 accept
		meta nfproto ipv6 udp dport 546 udp sport 547 accept
		icmpv6 type { nd-router-advert, nd-neighbor-solicit, nd-neighbor-advert, nd-redirect } accept
	}
}
)"_s;
    EXPECT_EQ(tunnelFirewallScript(firewall), expected);
}

// With no DNS servers no port-53 rule is written at all. The absence check works only because
// neither the name nor the endpoint port 51820 contains "53".
TEST(TunnelFirewall, WithoutDnsServersPort53FollowsTheOtherRules) {
    const QString script = tunnelFirewallScript({u"CorlixDev1"_s, {u"192.0.2.1:51820"_s}, {}});
    EXPECT_FALSE(script.contains(u"53"_s)) << script.toStdString();
    EXPECT_TRUE(script.contains(u"oifname \"CorlixDev1\" accept"_s));
}

// All nameserver lines come first, in DNS-line order, even though the domain sits between the two
// addresses; the search line follows.
TEST(TunnelDns, ResolverFileListsServersThenSearchDomains) {
    const TunnelConfig config = parsed(u"[Interface]\nPrivateKey = k\nDNS = 10.78.0.1, corp.example, fd00::53\n"_s);
    EXPECT_EQ(tunnelResolvConf(config), u"nameserver 10.78.0.1\nnameserver fd00::53\nsearch corp.example\n"_s);
}

// Surrounding blanks and the ::0 spelling still count as whole; a /1, a nonzero address, a missing
// prefix and a host name do not.
TEST(IpAddress, WholeAddressSpacesAndEndpointPorts) {
    for (const QString &range : {u"0.0.0.0/0"_s, u"::/0"_s, u"::0/0"_s, u" 0.0.0.0/0 "_s}) EXPECT_TRUE(isWholeAddressSpace(range));
    for (const QString &range : {u"0.0.0.0/1"_s, u"1.0.0.0/0"_s, u"0.0.0.0"_s, u"example.org/0"_s})
        EXPECT_FALSE(isWholeAddressSpace(range));
    // The port is what follows the last colon outside brackets; a bracketed IPv6 address with no
    // port, or a bare host, gives an empty string.
    EXPECT_EQ(endpointPort(u"192.0.2.1:51820"_s), u"51820"_s);
    EXPECT_EQ(endpointPort(u"[2001:db8::1]:443"_s), u"443"_s);
    EXPECT_EQ(endpointPort(u"[2001:db8::1]"_s), QString());
    EXPECT_EQ(endpointPort(u"host"_s), QString());
}
