/*
 * Checks how the parser reads `wg show <tunnel> dump` text into one reading. Each row gives the
 * raw output with the tunnel name and expects interface presence, an endpoint, the newest
 * handshake time and that peer's byte counters. The helpers build an interface line and
 * eight-field peer lines so rows differ only in the values under test.
 */
#include "app/backend/wireguard_dump_parser.h"

#include <QList>

#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;

// The key fields are opaque text that the parser does not check. A non-empty first line alone
// marks the interface present.
const QString kInterface = u"cHJpdmF0ZQ=\tcHVibGlj=\t51820\toff"_s;

// Fields are key, preshared key "(none)", endpoint, allowed IPs, handshake, received bytes, sent
// bytes and keepalive, in that order.
QString peer(const QString &endpoint, const QString &handshake, const QString &rx, const QString &tx) {
    return u"cGVlcg==\t(none)\t%1\t0.0.0.0/0\t%2\t%3\t%4\toff"_s.arg(endpoint, handshake, rx, tx);
}

// The optional fields stay nullopt when no peer supplies a value.
struct DumpCase {
    const char *name;
    QString output;
    bool present;
    std::optional<QString> endpoint;
    std::optional<qint64> handshake;
    qint64 rx;
    qint64 tx;
};

TEST(WireGuardDumpParser, ReadsPeersAsWgPrintsThem) {
    const QList<DumpCase> cases{
        {"no output: no interface", QString(), false, std::nullopt, std::nullopt, 0, 0},
        {"interface line only", kInterface, true, std::nullopt, std::nullopt, 0, 0},
        {"one peer", kInterface + u'\n' + peer(u"203.0.113.5:51820"_s, u"1700000000"_s, u"1536"_s, u"2048"_s), true, u"203.0.113.5:51820"_s,
         1700000000, 1536, 2048},
        {"CRLF lines and blank lines",
         kInterface + u"\r\n\r\n"_s + peer(u"203.0.113.5:51820"_s, u"1700000000"_s, u"1"_s, u"2"_s) + u"\r\n"_s, true,
         u"203.0.113.5:51820"_s, 1700000000, 1, 2},
        {"lines prefixed with the tunnel name are shifted",
         u"CorlixDev1\t"_s + kInterface + u"\nCorlixDev1\t"_s + peer(u"198.51.100.7:4500"_s, u"1700000100"_s, u"5"_s, u"6"_s), true,
         u"198.51.100.7:4500"_s, 1700000100, 5, 6},
        {"a 9-field line led by other text is not shifted",
         kInterface + u"\nwg0\t"_s + peer(u"198.51.100.7:4500"_s, u"1700000100"_s, u"5"_s, u"6"_s), true, std::nullopt, std::nullopt,
         1700000100, 5},
        {"two peers: first endpoint, counters of the newest handshake",
         kInterface + u'\n' + peer(u"(none)"_s, u"1700000300"_s, u"10"_s, u"11"_s) + u'\n' +
             peer(u"192.0.2.1:51820"_s, u"1700000200"_s, u"20"_s, u"21"_s) + u'\n' +
             peer(u"192.0.2.2:51820"_s, u"1700000400"_s, u"30"_s, u"31"_s),
         true, u"192.0.2.1:51820"_s, 1700000400, 30, 31},
        {"handshake 0 keeps the counters but no time", kInterface + u'\n' + peer(u"192.0.2.1:51820"_s, u"0"_s, u"700"_s, u"800"_s), true,
         u"192.0.2.1:51820"_s, std::nullopt, 700, 800},
        {"after a handshake 0 the next peer takes over",
         kInterface + u'\n' + peer(u"(none)"_s, u"0"_s, u"1"_s, u"2"_s) + u'\n' + peer(u"(none)"_s, u"0"_s, u"3"_s, u"4"_s), true,
         std::nullopt, std::nullopt, 3, 4},
        {"short lines are skipped, unreadable numbers count as 0",
         kInterface + u"\nshort\tline\n"_s + peer(u"192.0.2.1:51820"_s, u"1700000000"_s, u"many"_s, u"7"_s), true, u"192.0.2.1:51820"_s,
         1700000000, 0, 7},
        {"an error line after the interface line is no peer", kInterface + u"\nUnable to access interface: Protocol not supported"_s, true,
         std::nullopt, std::nullopt, 0, 0},
    };
    for (const DumpCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The tunnel name lets the parser recognise and drop a leading name field on nine-field
        // lines.
        const WireGuardDumpReading reading = parseWireGuardDump(c.output, u"CorlixDev1"_s);
        EXPECT_EQ(reading.interfacePresent, c.present);
        EXPECT_EQ(reading.runtimeEndpoint, c.endpoint);
        EXPECT_EQ(reading.latestHandshake, c.handshake);
        EXPECT_EQ(reading.rxBytes, c.rx);
        EXPECT_EQ(reading.txBytes, c.tx);
    }
}

}  // namespace
}  // namespace vantrel
