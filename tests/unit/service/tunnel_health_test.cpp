// The tunnel's counters as WireGuard's configuration interface reports them, and the verdict
// the service draws from a series of readings: what a healthy idle tunnel looks like (never
// unanswered), what a silent server looks like (unanswered data, suspect, then dead), and a
// new tunnel starting afresh.

#include "service/protocol/tunnel_health.h"
#include "service/protocol/wireguard_nt_counters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace vantrel::service {
namespace {

TEST(TunnelHealthTest, UapiAnswerGivesTheNewestHandshakeAndEveryPeersBytes) {
    const std::string twoPeers =
        "private_key=aa11\nlisten_port=51820\n"
        "public_key=p1\npreshared_key=00\nendpoint=10.0.0.1:51820\nlast_handshake_time_sec=1700000000\n"
        "last_handshake_time_nsec=5\ntx_bytes=100\nrx_bytes=200\nallowed_ip=0.0.0.0/0\n"
        "public_key=p2\nlast_handshake_time_sec=1700000050\ntx_bytes=1\nrx_bytes=2\n"
        "errno=0\n\n";
    struct Case {
        const char *name;
        std::string text;
        std::optional<TunnelCounters> counters;
    };
    const std::vector<Case> cases{
        {"two peers", twoPeers, TunnelCounters{1700000050, 202, 101, "p1,p2"}},
        {"no handshake yet", "public_key=p1\nlast_handshake_time_sec=0\ntx_bytes=148\nrx_bytes=0\nerrno=0\n\n",
         TunnelCounters{std::nullopt, 0, 148, "p1"}},
        {"no peer", "private_key=aa\nlisten_port=1\nerrno=0\n\n", TunnelCounters{}},
        {"an error", "errno=19\n\n", std::nullopt},
        {"cut before errno", "public_key=p1\ntx_bytes=1\n", std::nullopt},
        {"cut inside a line", "public_key=p1\ntx_by", std::nullopt},
        {"nothing", "", std::nullopt},
        {"a number that is not one counts as 0", "public_key=p1\ntx_bytes=12x\nrx_bytes=-4\nerrno=0\n\n",
         TunnelCounters{std::nullopt, 0, 0, "p1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseUapiCounters(c.text), c.counters);
    }
}

// WireGuardNT's answer: the interface, then each peer with its allowed IPs behind it.
TEST(TunnelHealthTest, DriverAnswerGivesTheSameCountersAsTheConfigurationProtocol) {
    const auto append = [](std::string &bytes, const auto &record) {
        bytes.append(reinterpret_cast<const char *>(&record), sizeof record);
    };
    nt::InterfaceRecord interface {};
    interface.peersCount = 2;
    nt::PeerRecord first{};
    first.flags = nt::kPeerHasPublicKey;
    first.publicKey[0] = 0xab;
    first.rxBytes = 200;
    first.txBytes = 100;
    first.lastHandshake = (1700000000ULL + 11644473600ULL) * 10000000ULL + 1234;
    first.allowedIpsCount = 2;
    nt::PeerRecord second{};
    second.rxBytes = 2;
    second.txBytes = 1;
    std::string bytes;
    append(bytes, interface);
    append(bytes, first);
    append(bytes, nt::AllowedIpRecord{});
    append(bytes, nt::AllowedIpRecord{});
    append(bytes, second);

    const auto counters = nt::countersOfDriverAnswer(bytes);
    ASSERT_TRUE(counters);
    EXPECT_EQ(counters->lastHandshakeUnix, 1700000000);
    EXPECT_EQ(counters->rxBytes, 202u);
    EXPECT_EQ(counters->txBytes, 101u);
    EXPECT_EQ(counters->peerKeys, "ab" + std::string(62, '0'));
    EXPECT_FALSE(nt::countersOfDriverAnswer(bytes.substr(0, bytes.size() - 1)));  // the last peer cut short
    EXPECT_FALSE(nt::countersOfDriverAnswer(bytes.substr(0, 40)));
    EXPECT_EQ(nt::unixSecondsOfFileTime(0), std::nullopt);
}

// One reading `at` seconds into the scenario, and what the report says after it.
struct Reading {
    int at;
    std::uint64_t rx;
    std::uint64_t tx;
    TunnelVerdict verdict;
    std::int64_t stalled = 0;
    std::string peers = "p1";
};

constexpr std::int64_t kStart = 1700000000;

void play(const std::vector<Reading> &readings, std::optional<std::int64_t> handshakeAgeAtStart) {
    TunnelHealthTracker tracker;
    for (const Reading &r : readings) {
        SCOPED_TRACE("at " + std::to_string(r.at) + " s");
        TunnelCounters counters{std::nullopt, r.rx, r.tx, r.peers};
        if (handshakeAgeAtStart) counters.lastHandshakeUnix = kStart - *handshakeAgeAtStart;
        tracker.record(counters, r.at * 1000LL, kStart + r.at);
        const TunnelHealthReport report = tracker.report();
        EXPECT_EQ(tunnelVerdictName(report.verdict), std::string(tunnelVerdictName(r.verdict)));
        EXPECT_EQ(report.rxStalledSeconds, r.stalled);
    }
}

TEST(TunnelHealthTest, AHealthyIdleTunnelIsNeverUnanswered) {
    using enum TunnelVerdict;
    // PersistentKeepalive 25: a keepalive (32 bytes) now and then, never answered; the
    // rekey's initiation (148 bytes) is answered by the next reading.
    std::vector<Reading> readings;
    std::uint64_t tx = 5000;
    std::uint64_t rx = 9000;
    for (int at = 0; at <= 300; at += 2) {
        if (at % 26 == 0) tx += 32;
        if (at == 120) tx += 148;
        if (at == 122) rx += 92;
        readings.push_back({at, rx, tx, Healthy});
    }
    play(readings, 10);
    // The server starts the rekey: its initiation in, the answer out, its confirmation in.
    play({{0, 1000, 1000, Healthy}, {2, 1148, 1000, Healthy}, {4, 1148, 1092, Healthy}, {6, 1180, 1092, Healthy}}, 119);
    // Something sent once, then quiet: no window opens however long the quiet lasts.
    play({{0, 1000, 1000, Healthy}, {2, 1000, 1064, Healthy}, {10, 1000, 1064, Healthy}, {60, 1000, 1096, Healthy}}, 10);
    // Without any traffic at all the handshake only ages.
    play({{0, 100, 100, Healthy}, {60, 100, 100, Healthy}, {3600, 100, 100, Healthy}}, 1000);
}

TEST(TunnelHealthTest, UnansweredDataIsSuspectThenDead) {
    using enum TunnelVerdict;
    play({{0, 1000, 1000, Healthy},
          {2, 1000, 2000, Healthy},  // sent, not answered: counted from here
          {6, 1000, 3000, Healthy, 4},
          {8, 1000, 4000, Suspect, 6},
          {20, 1000, 9000, Suspect, 18},
          {22, 1000, 9500, Dead, 20}},
         30);
    // Without a session younger than 180 s every attempt was a new handshake: dead sooner.
    play({{0, 1000, 1000, Healthy}, {2, 1000, 1148, Healthy}, {8, 1000, 1296, Suspect, 6}, {12, 1000, 1444, Dead, 10}}, 200);
    play({{0, 0, 0, Healthy}, {2, 0, 148, Healthy}, {12, 0, 444, Dead, 10}}, std::nullopt);
    // The window is the sending's: quiet after unanswered data holds the verdict, and sending
    // again long after, still unanswered, is judged from the first.
    play({{0, 1000, 1000, Healthy},
          {2, 1000, 1500, Healthy},
          {9, 1000, 2000, Suspect, 7},
          {15, 1000, 2000, Suspect, 7},
          {40, 1000, 2100, Dead, 38}},
         30);
}

TEST(TunnelHealthTest, AnAnswerClearsTheSuspicion) {
    using enum TunnelVerdict;
    play({{0, 1000, 1000, Healthy},
          {2, 1000, 2000, Healthy},
          {8, 1000, 3000, Suspect, 6},
          {10, 1100, 3100, Healthy},  // sent and answered between two readings
          {12, 1100, 3132, Healthy},  // a keepalive alone wants no answer
          {30, 1100, 3132, Healthy}},
         30);
}

TEST(TunnelHealthTest, AnotherTunnelStartsAfresh) {
    using enum TunnelVerdict;
    play({{0, 1000, 1000, Healthy},
          {2, 1000, 2000, Healthy},
          {10, 1000, 3000, Suspect, 8},
          {12, 0, 148, Healthy},  // counters went back: a new tunnel
          {14, 0, 296, Healthy},
          {22, 0, 444, Suspect, 8},
          {24, 0, 600, Healthy, 0, "p9"}},  // another peer
         30);
    TunnelHealthTracker tracker;
    tracker.record(TunnelCounters{kStart - 5, 10, 10, "p1"}, 0, kStart);
    EXPECT_EQ(tracker.report().handshakeAgeSeconds, 5);
    tracker.record(std::nullopt, 2000, kStart + 2);
    EXPECT_EQ(tracker.report(), TunnelHealthReport{});
}

}  // namespace
}  // namespace vantrel::service
