// What the routing mode, leak protection and the DNS choice do to a configuration text.

#include "app/servers/split_routing.h"

#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;

// Leak protection off and the server's DNS: the routing mode alone decides.
const TunnelProtection kUnprotected{false, {}};

// Social rows replace AllowedIPs with the union of the chosen applications' ranges, sorted as
// text, so "66.…" follows "162.…" and "91.108.12.…" precedes "91.108.4.…". An empty set means
// Telegram. Full rows rewrite the first AllowedIPs line in the canonical form "AllowedIPs = a, b"
// and drop empty entries, blank lines and application filters. If there is no AllowedIPs line, the
// two half ranges go right after a [Peer] header of any case.
TEST(SplitRoutingTest, ManagedConfigurationPerMode) {
    struct Case {
        const char *name;
        QString base;
        bool socialOnly;
        SocialAppSet apps;
        QString managed;
        // Rows that don't set protection use the unprotected default, so only the mode and
        // applications decide their output.
        TunnelProtection protection = kUnprotected;
    };
    // A shared preamble, so each expectation differs from its base only in the lines the mode
    // touches.
    const QString peer = u"[Interface]\nPrivateKey = k\n\n[Peer]\nPublicKey = p\n"_s;
    const Case cases[] = {
        {"social: discord and telegram sorted",
         peer + u"AllowedIPs = 0.0.0.0/0\nEndpoint = h:1\n"_s,
         true,
         {SocialApp::discord, SocialApp::telegram},
         peer + u"AllowedIPs = 149.154.160.0/20, 162.159.128.0/17, 66.22.192.0/18, 91.108.12.0/22, 91.108.16.0/22, "
                u"91.108.4.0/22, 91.108.56.0/22, 91.108.8.0/22\nEndpoint = h:1\n"_s},
        {"social: no application means Telegram",
         peer + u"AllowedIPs = 0.0.0.0/0\n"_s,
         true,
         {},
         peer + u"AllowedIPs = 149.154.160.0/20, 91.108.12.0/22, 91.108.16.0/22, 91.108.4.0/22, 91.108.56.0/22, 91.108.8.0/22\n"_s},
        {"social: youtube sorts before tiktok",
         peer + u"AllowedIPs = 0.0.0.0/0\n"_s,
         true,
         {SocialApp::tiktok, SocialApp::youtube},
         peer + u"AllowedIPs = 142.250.0.0/15, 142.251.0.0/16, 172.217.0.0/16, 23.192.0.0/11, 23.32.0.0/11, 74.125.0.0/16\n"_s},
        {"full: bare comma rewritten, filters removed",
         u"[Interface]\nIncludedApplications = a.exe\nPrivateKey = k\n[Peer]\nallowedips=0.0.0.0/0,::/0\n\nExcludedApplications=b.exe\r\nEnd = 1\n"_s,
         false,
         {},
         u"[Interface]\nPrivateKey = k\n[Peer]\nAllowedIPs = 0.0.0.0/0, ::/0\nEnd = 1\n"_s},
        {"full: inserted after [Peer]",
         u"[Interface]\nPrivateKey = k\n  [PEER] \nPublicKey = p"_s,
         false,
         {},
         u"[Interface]\nPrivateKey = k\n  [PEER] \nAllowedIPs = 0.0.0.0/1, 128.0.0.0/1\nPublicKey = p"_s},
        {"full: only the first line replaced, blank lines above it go",
         u"[Peer]\nPublicKey = p\n\n\nAllowedIPs = 10.0.0.0/8 ,, 10.1.0.0/16\nAllowedIPs = 1.1.1.1/32\n"_s,
         false,
         {},
         u"[Peer]\nPublicKey = p\nAllowedIPs = 10.0.0.0/8, 10.1.0.0/16\nAllowedIPs = 1.1.1.1/32\n"_s},
        {"no AllowedIPs and no [Peer]: unchanged (social)",
         u"[Interface]\nPrivateKey = k\n"_s,
         true,
         {SocialApp::youtube},
         u"[Interface]\nPrivateKey = k\n"_s},
        {"no AllowedIPs and no [Peer]: unchanged (full)",
         u"[Interface]\nPrivateKey = k\n"_s,
         false,
         {},
         u"[Interface]\nPrivateKey = k\n"_s},
        {"protected full: both whole spaces whatever was provisioned, filters removed",
         peer + u"AllowedIPs = 0.0.0.0/1, 128.0.0.0/1\nExcludedApplications = b.exe\nEndpoint = h:1\n"_s,
         false,
         {},
         peer + u"AllowedIPs = 0.0.0.0/0, ::/0\nEndpoint = h:1\n"_s,
         TunnelProtection{}},
        {"protected full: inserted after [Peer] when none was provisioned",
         u"[Interface]\nPrivateKey = k\n[Peer]\nPublicKey = p\n"_s,
         false,
         {},
         u"[Interface]\nPrivateKey = k\n[Peer]\nAllowedIPs = 0.0.0.0/0, ::/0\nPublicKey = p\n"_s,
         TunnelProtection{}},
        {"protected social: the split stays",
         peer + u"AllowedIPs = 0.0.0.0/0\n"_s,
         true,
         {SocialApp::discord},
         peer + u"AllowedIPs = 162.159.128.0/17, 66.22.192.0/18\n"_s,
         TunnelProtection{}},
        {"own DNS replaces the server's, in every mode",
         u"[Interface]\nPrivateKey = k\nDNS = 10.78.0.1\n[Peer]\nAllowedIPs = 0.0.0.0/0\n"_s,
         true,
         {SocialApp::discord},
         u"[Interface]\nPrivateKey = k\nDNS = 1.1.1.1, 2606:4700::1111\n[Peer]\nAllowedIPs = 162.159.128.0/17, 66.22.192.0/18\n"_s,
         TunnelProtection{false, {u"1.1.1.1"_s, u"2606:4700::1111"_s}}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(vantrelManagedConfigFromBase(row.base, row.socialOnly, row.apps, row.protection), row.managed);
    }
}

// Only the first AllowedIPs line is read. Entries are split on commas, and empty pieces, trailing
// spaces and the carriage return are dropped. A blank value or no line gives an empty list.
TEST(SplitRoutingTest, ReadingRanges) {
    const std::pair<QString, QStringList> cases[] = {
        {u"[Peer]\nAllowedIPs = 10.0.0.0/8, ,::/0  \r\nAllowedIPs = 1.1.1.1/32"_s, {u"10.0.0.0/8"_s, u"::/0"_s}},
        {u"[Peer]\nAllowedIPs =   \n"_s, {}},
        {u"[Peer]\nPublicKey = p\n"_s, {}},
    };
    for (const auto &[text, ranges] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(readAllowedIpsFromConfig(text), ranges);
    }
}

// The first DNS line, whatever the key's case, is replaced by the servers joined with ", ", and
// later DNS lines are removed. With no DNS line, one goes right after an [Interface] header of any
// case and spacing, using the text's own line ending. Text without that section comes back
// unchanged.
TEST(SplitRoutingTest, DnsLineReplacedOrInserted) {
    const QStringList servers{u"9.9.9.9"_s, u"fd00::53"_s};
    const std::pair<QString, QString> cases[] = {
        // Later lines go: the tunnel would take their servers too.
        {u"[Interface]\r\nDNS = 10.78.0.1\r\ndns=10.78.0.2, corp.example\r\n[Peer]\r\n"_s,
         u"[Interface]\r\nDNS = 9.9.9.9, fd00::53\r\n[Peer]\r\n"_s},
        {u"[Interface]\nPrivateKey = k\n[Peer]\n"_s, u"[Interface]\nDNS = 9.9.9.9, fd00::53\nPrivateKey = k\n[Peer]\n"_s},
        {u"  [INTERFACE]  \r\nPrivateKey = k"_s, u"  [INTERFACE]  \r\nDNS = 9.9.9.9, fd00::53\r\nPrivateKey = k"_s},
        {u"[Peer]\nPublicKey = p\n"_s, u"[Peer]\nPublicKey = p\n"_s},
    };
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(replaceDnsInConfig(text, servers), expected);
    }
}

TEST(SplitRoutingTest, TypedDnsListsReadAsAddressesOnly) {
    struct Case {
        QString typed;
        QStringList servers;
        QString badEntry;
    };
    const Case cases[] = {
        {u" 1.1.1.1,9.9.9.9; 2606:4700:4700::1111\n1.1.1.1 "_s, {u"1.1.1.1"_s, u"9.9.9.9"_s, u"2606:4700:4700::1111"_s}, {}},
        {u"2001:DB8:0:0::1"_s, {u"2001:db8::1"_s}, {}},
        {u""_s, {}, {}},
        {u"1.1.1.1, dns.example"_s, {u"1.1.1.1"_s}, u"dns.example"_s},
        {u"10.0.0.0/8"_s, {}, u"10.0.0.0/8"_s},
        {u"256.1.1.1"_s, {}, u"256.1.1.1"_s},
        {u"1.1.1"_s, {}, u"1.1.1"_s},
        {u"010.1.1.1"_s, {}, u"010.1.1.1"_s},
        {u"fe80::1%eth0"_s, {}, u"fe80::1%eth0"_s},
        {u"1.1.1.1\nPostUp = rm"_s, {u"1.1.1.1"_s}, u"PostUp"_s},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.typed.toStdString());
        const DnsServerListReading reading = vantrelReadDnsServerList(row.typed);
        EXPECT_EQ(reading.badEntry, row.badEntry);
        // Servers are compared only for fully valid input; rows with a bad entry leave their
        // partial server lists unchecked.
        if (row.badEntry.isEmpty()) {
            EXPECT_EQ(reading.servers, row.servers);
        }
    }
}

}  // namespace
}  // namespace vantrel
