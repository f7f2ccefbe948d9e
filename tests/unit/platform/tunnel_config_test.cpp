#include "platform/wintools/tunnel_config.h"
#include "platform/wintools/ip_address.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace vantrel::wintools;

TEST(TunnelConfig, EverythingRoutesAreSplitInHalvesOthersKept) {
    const struct {
        QStringList allowedIps;
        QStringList routes;
    } cases[] = {
        {{u"0.0.0.0/0"_s}, {u"0.0.0.0/1"_s, u"128.0.0.0/1"_s}},
        {{u"::/0"_s}, {u"::/1"_s, u"8000::/1"_s}},
        {{u"10.66.0.0/16"_s, u"fd00::/64"_s}, {u"10.66.0.0/16"_s, u"fd00::/64"_s}},
        {{u"0.0.0.0/0"_s, u"0.0.0.0/0"_s, u"::/0"_s}, {u"0.0.0.0/1"_s, u"128.0.0.0/1"_s, u"::/1"_s, u"8000::/1"_s}},
        {{u"example.org/0"_s}, {u"example.org/0"_s}},  // not an address: left for ip to refuse
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.allowedIps.join(u',').toStdString());
        EXPECT_EQ(tunnelRoutesFor(row.allowedIps), row.routes);
    }
}

TEST(TunnelConfig, DnsEntriesThatAreAddressesAreServersTheRestSearchDomains) {
    QString error;
    const auto config = parseTunnelConfig(u"[Interface]\nPrivateKey = k\nDNS = 10.66.0.1, fd00::1, corp.example\n"_s, &error);
    ASSERT_TRUE(config) << error.toStdString();
    EXPECT_EQ(config->dnsServers, (QStringList{u"10.66.0.1"_s, u"fd00::1"_s}));
    EXPECT_EQ(config->dnsSearch, QStringList{u"corp.example"_s});
}

TEST(IpAddress, RangesAndResolution) {
    // A bare address gets the full prefix length of its family: 32 for IPv4, 128 for IPv6.
    EXPECT_EQ(parseIpRange(u"192.0.2.1"_s)->prefixLength, 32);
    EXPECT_EQ(parseIpRange(u"fd00::2"_s)->prefixLength, 128);
    EXPECT_EQ(parseIpRange(u"10.0.0.0/8"_s)->family, IpFamily::V4);
    // 33 exceeds the 32 bits of IPv4; a non-numeric prefix and a three-part address fail the same
    // way.
    EXPECT_FALSE(parseIpRange(u"10.0.0.0/33"_s));
    EXPECT_FALSE(parseIpRange(u"10.0.0.0/x"_s));
    EXPECT_FALSE(parseIpRange(u"10.0.0/8"_s));
    EXPECT_EQ(resolvedIpAddress(u"192.0.2.7"_s), u"192.0.2.7"_s);
    EXPECT_EQ(resolvedIpAddress(u"localhost"_s).isEmpty(), false);
    // The .invalid domain is reserved and never resolves, so a failed lookup must come back as the
    // empty string.
    EXPECT_EQ(resolvedIpAddress(u"no-such-host.invalid"_s), QString());
}
