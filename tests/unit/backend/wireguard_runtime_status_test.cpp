/*
 * Checks how WireGuardRuntimeStatus turns raw tunnel readings into decisions and text: byte
 * counts, the tunnel mode, the endpoint and leak protection read from configuration text,
 * handshake age, the connected verdict, labels and the one-line description. Every time-dependent
 * call takes the fixed point kNowPoint instead of the real clock, so ages come out exact.
 * connectedStatus gives a status that passes every connection check. The tests copy it and change
 * single fields to see which check each field drives.
 */
#include "app/backend/wireguard_runtime_status.h"
#include "app/backend/leak_protection_rule.h"

#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Clock = WireGuardRuntimeStatus::Clock;

// Seconds on the epoch of WireGuardRuntimeStatus::Clock; the handshake timestamps below are
// written as offsets from it in the same unit.
constexpr qint64 kNow = 1'700'000'000;
// Half a second past kNow, so that truncation to whole seconds shows.
const Clock::time_point kNowPoint = Clock::time_point(std::chrono::seconds(kNow)) + 500ms;

// Baseline that passes every connection check: a running service, an interface present, a
// handshake 5 s old and one received byte. txBytes stays 0, which shows that sent traffic is not
// needed.
WireGuardRuntimeStatus connectedStatus() {
    WireGuardRuntimeStatus status;
    status.serviceState = u"running"_s;
    status.interfacePresent = true;
    status.latestHandshake = kNow - 5;
    status.rxBytes = 1;
    status.txBytes = 0;
    return status;
}

TEST(WireGuardRuntimeStatus, ByteCounts) {
    // Units switch at 1024 of the raw count, not of the rounded figure, so 1048575 / 1024 =
    // 1023.999 stays in KiB and rounds to 1024.0. KiB and MiB show one decimal and GiB shows two.
    // GiB is the largest unit, so 5 TiB reads as 5120.00 GiB.
    const QList<std::pair<qint64, QString>> cases{
        {0, u"0 B"_s},
        {1023, u"1023 B"_s},
        {1024, u"1.0 KiB"_s},
        {1536, u"1.5 KiB"_s},
        {1048575, u"1024.0 KiB"_s},
        {1048576, u"1.0 MiB"_s},
        {1073741824, u"1.00 GiB"_s},
        {1610612736, u"1.50 GiB"_s},
        {5497558138880, u"5120.00 GiB"_s},
    };
    for (const auto &[bytes, text] : cases) EXPECT_EQ(vantrelFormatByteCount(bytes), text) << bytes;
}

TEST(WireGuardRuntimeStatus, ModeAndEndpointFromTheConfiguration) {
    const QList<std::pair<QString, QString>> modes{
        {u"[Peer]\nAllowedIPs = 0.0.0.0/1, 128.0.0.0/1\n"_s, u"full_tunnel"_s},
        {u"[Peer]\r\n  allowedips=10.0.0.0/8, ::/0  \r\n"_s, u"full_tunnel"_s},
        {u"[Peer]\nAllowedIPs = 0.0.0.0/0\n"_s, u"full_tunnel"_s},
        {u"[Peer]\nAllowedIPs = 0.0.0.0/1\n"_s, u"social_only"_s},
        {u"[Peer]\nAllowedIPs = 149.154.160.0/20, 91.108.4.0/22\n"_s, u"social_only"_s},
        {u"[Peer]\nAllowedIPs = 10.0.0.0/8\n[Peer]\nAllowedIPs = 0.0.0.0/0\n"_s, u"social_only"_s},  // first occurrence only
        {u"[Interface]\nPrivateKey = k\n"_s, u"social_only"_s},
    };
    for (const auto &[config, mode] : modes) EXPECT_EQ(vantrelTunnelModeOf(config), mode) << config.toStdString();

    // Field lookup ignores the key's case and trims the value; a missing key gives nullopt, not an
    // empty string.
    EXPECT_EQ(vantrelConfigFieldValue(u"[Peer]\r\nendpoint =  vpn.example.net:51820 \r\n"_s, u"Endpoint"_s), u"vpn.example.net:51820"_s);
    EXPECT_EQ(vantrelConfigFieldValue(u"[Peer]\nPublicKey = x\n"_s, u"Endpoint"_s), std::nullopt);
}

// The tunnel service's own rule: one peer, and a whole address space among its ranges.
TEST(WireGuardRuntimeStatus, LeakProtectionFromTheRunningConfiguration) {
    // Stricter than the tunnel mode: the two /1 halves do not count, and neither does a /0 written
    // on a non-zero address. The ranges must sit in the only [Peer] section, whose header may be
    // in any case and may carry a trailing comment. Values from several AllowedIPs lines of that
    // peer are combined and commented lines are skipped. A second peer makes the answer false.
    const QList<std::pair<QString, bool>> cases{
        {u"[Interface]\nPrivateKey = k\n[Peer]\nAllowedIPs = 0.0.0.0/0, ::/0\n"_s, true},
        {u"[peer] # the only one\r\nallowedips=10.0.0.0/8\r\nAllowedIPs = ::/0\r\n"_s, true},
        {u"[Peer]\nAllowedIPs = 0.0.0.0/1, 128.0.0.0/1\n"_s, false},
        {u"[Peer]\nAllowedIPs = 192.0.2.7/0\n"_s, false},
        {u"[Interface]\nAllowedIPs = 0.0.0.0/0\n[Peer]\nPublicKey = p\n"_s, false},
        {u"[Peer]\nAllowedIPs = 0.0.0.0/0\n[Peer]\nAllowedIPs = 10.0.0.0/8\n"_s, false},
        {u"[Peer]\n# AllowedIPs = 0.0.0.0/0\nAllowedIPs = 10.0.0.0/8\n"_s, false},
    };
    for (const auto &[config, blocks] : cases) EXPECT_EQ(vantrelConfigBlocksUntunnelled(config), blocks) << config.toStdString();

    // The configuration flag alone does not make leak protection active: the same status with its
    // service stopped reports it off.
    WireGuardRuntimeStatus status = connectedStatus();
    status.configBlocksUntunnelled = true;
    EXPECT_TRUE(status.leakProtectionActive());
    status.serviceState = u"stopped"_s;
    EXPECT_FALSE(status.leakProtectionActive()) << "a configuration no tunnel runs with blocks nothing";
}

TEST(WireGuardRuntimeStatus, HandshakeAgeAndConnection) {
    // Recent means an age of at most 180 s, so 180 passes and 181 fails; nullopt and 0 both mean
    // no handshake. The age is measured against kNowPoint and cut toward zero, so 59.5 s reads 59
    // s and 60.5 s reads 1 min. Minutes and hours round down: 3599 s is 59 min and 7199 s is 1 h.
    // A handshake 30 s ahead gives −29.5 s, which shows as −29 s and still counts as recent.
    const QList<std::tuple<std::optional<qint64>, bool, QString>> cases{
        {std::nullopt, false, u"нет"_s},
        {0, false, u"нет"_s},
        {kNow - 59, true, u"59 сек назад"_s},
        {kNow - 60, true, u"1 мин назад"_s},
        {kNow - 180, true, u"3 мин назад"_s},
        {kNow - 181, false, u"3 мин назад"_s},
        {kNow - 3599, false, u"59 мин назад"_s},
        {kNow - 3600, false, u"1 ч назад"_s},
        {kNow - 7199, false, u"1 ч назад"_s},
        {kNow + 30, true, u"-29 сек назад"_s},  // a clock running behind the peer's still counts as recent
    };
    for (const auto &[handshake, recent, label] : cases) {
        WireGuardRuntimeStatus status = connectedStatus();
        status.latestHandshake = handshake;
        EXPECT_EQ(status.hasRecentHandshake(kNowPoint), recent) << handshake.value_or(-1);
        EXPECT_EQ(status.isReallyConnected(kNowPoint), recent);
        EXPECT_EQ(status.handshakeLabel(kNowPoint), label);
    }
}

TEST(WireGuardRuntimeStatus, ReallyConnectedNeedsEveryPart) {
    EXPECT_TRUE(connectedStatus().isReallyConnected(kNowPoint));
    // Each lambda breaks one condition, and each one alone must turn the verdict false.
    const QList<std::function<void(WireGuardRuntimeStatus &)>> breaks{
        [](WireGuardRuntimeStatus &s) { s.serviceState = u"stopped"_s; },
        [](WireGuardRuntimeStatus &s) { s.interfacePresent = false; },
        [](WireGuardRuntimeStatus &s) { s.rxBytes = 0; },
        [](WireGuardRuntimeStatus &s) { s.latestHandshake.reset(); },
    };
    for (const auto &breakIt : breaks) {
        WireGuardRuntimeStatus status = connectedStatus();
        breakIt(status);
        EXPECT_FALSE(status.isReallyConnected(kNowPoint));
    }
}

TEST(WireGuardRuntimeStatus, Labels) {
    WireGuardRuntimeStatus status;
    EXPECT_FALSE(status.hasCompetingTunnel());
    EXPECT_EQ(status.competingTunnelsLabel(), u"none"_s);
    status.otherServices = QStringList{u"service:WireGuardTunnel$Home"_s, u"adapter:Wintun"_s};
    status.otherInterfaces = QStringList{u"adapter:Wintun"_s, u"adapter:AmneziaVPN"_s};
    EXPECT_TRUE(status.hasCompetingTunnel());
    // Services and interfaces are merged into one list. The duplicate adapter:Wintun appears only
    // once, and the entries are sorted and joined with commas.
    EXPECT_EQ(status.competingTunnelsLabel(), u"adapter:AmneziaVPN, adapter:Wintun, service:WireGuardTunnel$Home"_s);

    // The route alias is trimmed; an absent or blank alias reads unknown.
    const QList<std::pair<std::optional<QString>, QString>> owners{
        {std::nullopt, u"unknown"_s}, {u"   "_s, u"unknown"_s}, {u" Ethernet 2 "_s, u"Ethernet 2"_s}};
    for (const auto &[alias, label] : owners) {
        status.primaryRouteAlias = alias;
        EXPECT_EQ(status.routeOwnerLabel(), label);
    }

    // The endpoint the running tunnel reports wins over the configured one, and a blank configured
    // endpoint counts as none.
    const QList<std::tuple<std::optional<QString>, std::optional<QString>, QString>> endpoints{
        {u"192.0.2.1:51820"_s, u"vpn.example.net:51820"_s, u"192.0.2.1:51820"_s},
        {std::nullopt, u"vpn.example.net:51820"_s, u"vpn.example.net:51820"_s},
        {std::nullopt, u"  "_s, u"не найден"_s},
        {std::nullopt, std::nullopt, u"не найден"_s},
    };
    for (const auto &[runtime, config, best] : endpoints) {
        status.runtimeEndpoint = runtime;
        status.configEndpoint = config;
        EXPECT_EQ(status.bestEndpoint(), best);
    }

    status.rxBytes = 1536;
    status.txBytes = 1023;
    EXPECT_EQ(status.trafficLabel(), u"rx 1.5 KiB / tx 1023 B"_s);
}

TEST(WireGuardRuntimeStatus, RouteConflictHint) {
    // A competing tunnel outranks the route owner. Otherwise the trimmed alias is compared with
    // CorlixDev1. A different name is named in the hint, a match says the route is already there,
    // and a blank or absent alias means the owner is unknown.
    const QList<std::tuple<bool, std::optional<QString>, QString>> cases{
        {true, u"CorlixDev1"_s, u"Есть другой активный VPN-интерфейс или сервис. Он может мешать подключению Vantrel."_s},
        {false, u"Ethernet"_s, u"Основной IPv4-маршрут сейчас принадлежит не CorlixDev1, а Ethernet."_s},
        {false, u" CorlixDev1 "_s, u"Основной IPv4-маршрут уже у CorlixDev1."_s},
        {false, u"  "_s, u"Владелец основного IPv4-маршрута определить не удалось."_s},
        {false, std::nullopt, u"Владелец основного IPv4-маршрута определить не удалось."_s},
    };
    for (const auto &[competing, alias, hint] : cases) {
        WireGuardRuntimeStatus status;
        if (competing) status.otherServices = QStringList{u"service:CloudflareWARP"_s};
        status.primaryRouteAlias = alias;
        EXPECT_EQ(status.routeConflictHint(), hint);
    }
}

TEST(WireGuardRuntimeStatus, DescribeIsOneActionableLine) {
    WireGuardRuntimeStatus status = connectedStatus();
    status.latestHandshake = kNow - 75;
    status.rxBytes = 3 * 1024 * 1024;
    status.txBytes = 512;
    status.runtimeEndpoint = u"192.0.2.1:51820"_s;
    status.mode = u"full_tunnel"_s;
    status.otherInterfaces = QStringList{u"adapter:OtherTunnel"_s};
    status.primaryRouteAlias = u"CorlixDev1"_s;
    // 75 s reads as 1 min, 3 × 1024 × 1024 bytes as 3.0 MiB, and the mode's underscore becomes a
    // space. The fields always appear in this fixed order.
    EXPECT_EQ(status.describe(kNowPoint),
              u"service=running, interface=present, handshake=1 мин назад, traffic=rx 3.0 MiB / tx 512 B, endpoint=192.0.2.1:51820, "
              "mode=full tunnel, competing=adapter:OtherTunnel, primaryRoute=CorlixDev1"_s);

    WireGuardRuntimeStatus empty;
    EXPECT_EQ(empty.describe(kNowPoint),
              u"service=unknown, interface=missing, handshake=нет, traffic=rx 0 B / tx 0 B, endpoint=не найден, mode=unknown, "
              "competing=none, primaryRoute=unknown"_s);
    empty.mode = u"social_only"_s;
    EXPECT_TRUE(empty.describe(kNowPoint).contains(u", mode=social only, "_s));
}

}  // namespace
}  // namespace vantrel
