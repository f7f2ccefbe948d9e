// A server chosen in the picker: stored only while no tunnel is up; otherwise the tunnel is
// moved, falling back like a connect, and the choice follows the server actually used. The
// switch answers whether the choice took effect, and never runs beside another VPN action.

#include "tests/unit/connection/connection_test_bed.h"

#include <QTest>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;
using test::ConnectionBed;

// Linear search of the built-in catalogue; an unknown id yields a default-constructed location
// rather than a test failure.
ServerLocation builtIn(const ConnectionBed &bed, const QString &id) {
    for (const ServerLocation &server : bed.catalogue.servers()) {
        if (server.id == id) return server;
    }
    return {};
}

TEST(ServerSwitchTest, WithoutATunnelTheChoiceIsOnlyStored) {
    ConnectionBed bed;
    bed.bed.drive.writeFile(test::ScreenTestBed::kManagedConfig, "[Interface]\n");
    int busyChanges = 0;
    // Counts controlChanged emissions; zero means the stored-only path never entered or left the
    // busy state.
    QObject::connect(&bed.connection, &ConnectionState::controlChanged, [&] { ++busyChanges; });
    EXPECT_TRUE(test::await(bed.connection._selectServerAndReconnectIfNeeded(builtIn(bed, u"gb-lon-1"_s))));

    EXPECT_EQ(bed.catalogue.selectedServerId(), u"gb-lon-1"_s);
    // An empty journal means no backend call at all: no disconnect, provisioning or connect.
    EXPECT_TRUE(bed.script->journal.isEmpty());
    EXPECT_EQ(busyChanges, 0);
    // The removal happens after the switch returns, so the test polls instead of checking once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !bed.bed.exists(test::ScreenTestBed::kManagedConfig); }));
}

TEST(ServerSwitchTest, ARunningTunnelMovesToTheServerTheServiceAssigns) {
    ConnectionBed bed;
    bed.script->connected = true;
    ServerLocation assigned = builtIn(bed, u"gb-lon-1"_s);
    // Provisioning the picked nl-ams-2 succeeds but assigns gb-lon-1, so everything after
    // provisioning targets the assigned server.
    bed.script->provisioning[u"nl-ams-2"_s] = {true, std::nullopt, assigned};
    EXPECT_TRUE(test::await(bed.connection._selectServerAndReconnectIfNeeded(builtIn(bed, u"nl-ams-2"_s))));

    // Order matters: the old tunnel is stopped before provisioning, and connect and probe use the
    // assigned id, not the picked one.
    EXPECT_EQ(bed.script->journal, (QStringList{u"disconnect"_s, u"provision nl-ams-2"_s, u"connect gb-lon-1"_s, u"probe gb-lon-1"_s}));
    // The disconnect stage is labelled with the picked server; every later stage is labelled with
    // the assigned one.
    EXPECT_EQ(bed.stages(), (QStringList{u"nl-ams-2 switch_disconnect"_s, u"gb-lon-1 switch_config_fetch"_s, u"gb-lon-1 switch_connect"_s,
                                         u"gb-lon-1 switch_post_connect_probe"_s}));
    // Index 2 is the third recorded event, the connect; its details must equal what
    // switchEventDetails builds for the picked id with 1 and 3.
    const RouteEvent &connect = bed.script->events.at(2).second;
    EXPECT_EQ(connect.details, switchEventDetails(u"nl-ams-2"_s, 1, 3));
    // The first event, the disconnect, carries no details.
    EXPECT_TRUE(bed.script->events.at(0).second.details.empty());
    // The stored choice is overwritten with the server actually used, not the one picked.
    EXPECT_EQ(bed.catalogue.selectedServerId(), u"gb-lon-1"_s);
    EXPECT_EQ(bed.toasts, QStringList{u"VPN переключён на London #1."_s});
    // A successful switch starts the tap cooldown and leaves the busy state.
    EXPECT_TRUE(bed.connection.vpnTapCooldown());
    EXPECT_FALSE(bed.connection.vpnBusy());
}

TEST(ServerSwitchTest, EveryCandidateFailingNamesTheLastFailure) {
    struct Case {
        const char *name;
        // Scripts how nl-ams-2, the last candidate, fails in this row; the other two candidates
        // always fail at provisioning.
        std::function<void(test::ConnectionScript &)> lastServer;
        QString toast;
    };
    const Case cases[] = {
        {"no configuration",
         [](auto &s) {
             s.provisioning[u"nl-ams-2"_s] = {false, u"gone"_s, std::nullopt};
         },
         u"Не удалось переключить VPN-узел: не удалось получить конфиг для Netherlands #2."_s},
        {"backend refused silently",
         [](auto &s) {
             s.connecting[u"nl-ams-2"_s] = VpnBackendResult{false, std::nullopt};
         },
         u"Не удалось переключить VPN-узел: не удалось подключить Netherlands #2."_s},
        {"backend refused", [](auto &s) { s.connecting[u"nl-ams-2"_s] = VpnBackendResult::failure(u"Служба занята"_s); },
         u"Не удалось переключить VPN-узел: Служба занята."_s},
        {"probe rejected",
         [](auto &s) {
             s.probing[u"nl-ams-2"_s] = {false, u"t"_s, 403, 1, u"http_403"_s};
         },
         u"Не удалось переключить VPN-узел: YouTube не открылся через Netherlands #2."_s},
        {"tunnel not confirmed", [](auto &s) { s.confirmAfterConnect = false; },
         u"Не удалось переключить VPN-узел: VPN не подтвердился через Netherlands #2."_s},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        ConnectionBed bed;
        // The tunnel is running before the switch, so it goes the disconnect-and-reconnect path.
        bed.script->up = bed.script->connected = true;
        // The picked server and the best fallback fail first; nl-ams-2 is tried last.
        bed.script->provisioning[u"gb-lon-1"_s] = {false, u"gone"_s, std::nullopt};
        bed.script->provisioning[u"nl-ams-1"_s] = {false, u"gone"_s, std::nullopt};
        row.lastServer(*bed.script);
        EXPECT_FALSE(test::await(bed.connection._selectServerAndReconnectIfNeeded(builtIn(bed, u"gb-lon-1"_s))));
        // The toast reports only the last candidate's failure; "backend refused" passes the
        // backend's message through, while a refusal without a message gets a generic text naming
        // the server.
        EXPECT_EQ(bed.toasts, QStringList{row.toast});
        EXPECT_FALSE(bed.script->up) << "no tunnel is left running that the screen does not show";
        EXPECT_FALSE(bed.connection.vpnBusy());
        // Unlike the successful switch, a failed one starts no cooldown.
        EXPECT_FALSE(bed.connection.vpnTapCooldown());
    }
}

TEST(ServerSwitchTest, AnOldTunnelThatCannotBeStoppedEndsTheSwitchAsAFailure) {
    ConnectionBed bed;
    bed.script->up = bed.script->connected = true;
    // A failed disconnect without a message.
    bed.script->disconnecting = VpnBackendResult{false, std::nullopt};
    EXPECT_FALSE(test::await(bed.connection._selectServerAndReconnectIfNeeded(builtIn(bed, u"gb-lon-1"_s))));
    // The switch stops after the failed disconnect: nothing is provisioned or connected.
    EXPECT_EQ(bed.script->journal, QStringList{u"disconnect"_s});
    // A failed stop gets its own toast rather than the switch-failure prefix used when every
    // candidate fails.
    EXPECT_EQ(bed.toasts, QStringList{u"Не удалось остановить текущий VPN."_s});
    EXPECT_TRUE(bed.connection.isVpnEnabled()) << "the old tunnel still runs";
    EXPECT_EQ(bed.catalogue.selectedServerId(), u"gb-lon-1"_s) << "the choice is kept for the next connect";
}

// The VPN button pressed while the switch reads the tunnel's state: the button's action runs
// alone, the switch steps back with the busy toast and touches neither tunnel nor file.
TEST(ServerSwitchTest, AVpnButtonPressDuringTheSwitchsFirstWaitRunsAlone) {
    ConnectionBed bed;
    bed.script->up = bed.script->connected = true;
    // Syncs status first so the connection already knows a tunnel is up and the switch takes the
    // reconnect path.
    test::await(bed.connection._syncVpnStatus());
    bed.bed.drive.writeFile(test::ScreenTestBed::kManagedConfig, "[Interface]\n");
    bed.script->statusTakes = std::chrono::milliseconds(100);

    std::optional<bool> switched;
    const ServerLocation london = builtIn(bed, u"gb-lon-1"_s);
    // Wraps the switch in a coroutine that stores its answer, so a completed refusal (false) can
    // be told apart from never finishing (empty).
    const auto pick = [&]() -> QCoro::Task<> {
        const bool moved = co_await bed.connection._selectServerAndReconnectIfNeeded(london);
        switched = moved;
    };
    QCoro::Task<> picking = pick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bed.bed.clock->pendingCount() == 1; }));  // the switch reads the tunnel
    // The switch is not yet marked busy during its first wait, which is why the button press is
    // accepted.
    ASSERT_FALSE(bed.connection.vpnBusy());
    bed.connection.toggleVpn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bed.bed.clock->pendingCount() == 2; }));  // the button's disconnect reads it too
    // Releases both pending status reads at once.
    bed.bed.clock->advance(std::chrono::milliseconds(100));
    test::await(std::move(picking));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bed.connection.vpnBusy(); }));

    // false rather than empty: the switch ran to its end and refused.
    EXPECT_EQ(switched, false);
    EXPECT_EQ(bed.script->journal, QStringList{u"disconnect"_s}) << "one tunnel operation";
    // The switch's busy toast comes first, then the button's own disconnect result.
    EXPECT_EQ(bed.toasts, (QStringList{u"Vantrel уже переключает подключение. Подожди пару секунд."_s, u"VPN выключен."_s}));
    EXPECT_TRUE(bed.bed.exists(test::ScreenTestBed::kManagedConfig)) << "nothing deleted under the button's action";
}

TEST(ServerSwitchTest, AChoiceWhileBusyIsRefused) {
    ConnectionBed bed;
    // Marks the connection busy directly, as an ongoing action would.
    bed.connection._setVpnBusyUi(u"detail"_s, u"Получаем конфиг..."_s);
    EXPECT_FALSE(test::await(bed.connection._selectServerAndReconnectIfNeeded(builtIn(bed, u"gb-lon-1"_s))));
    EXPECT_EQ(bed.toasts, QStringList{u"Vantrel уже переключает подключение. Подожди пару секунд."_s});
    // The refused choice is not stored; the selection stays "auto", unlike a failed stop where the
    // choice is kept.
    EXPECT_EQ(bed.catalogue.selectedServerId(), u"auto"_s);
}

}  // namespace
}  // namespace vantrel
