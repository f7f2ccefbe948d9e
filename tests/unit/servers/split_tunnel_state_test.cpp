// Applying a routing mode with the real configuration store on a throwaway drive and a
// scripted tunnel backend: the managed file, the restart of a running tunnel, what the user
// is told, and the busy state of the switch.

#include "app/servers/split_tunnel_state.h"

#include "tests/support/screen_test_bed.h"

#include <QTest>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;
using test::await;
using test::ScreenTestBed;

// A full-tunnel configuration written at the managed path, standing for what was provisioned
// before any mode is applied.
const QByteArray kBase = "[Interface]\nPrivateKey = k\n[Peer]\nAllowedIPs = 0.0.0.0/0\nEndpoint = 10.77.0.31:51820\n";

// Members are built in declaration order: the test bed first, then the context from its session
// and environment, then the routing state from the context. Reordering them would hand a later
// member an unbuilt one.
struct Routing {
    Routing() {
        context.vpnBackend = context.environment.createVpnBackend();
        // Every posted toast is recorded, so each case checks the exact messages and how many
        // there were.
        QObject::connect(&context.toasts(), &ToastQueue::posted, [this](const QString &text) { toasts << text; });
    }

    ScreenTestBed bed;
    ShellContext context{bed.session(), bed.environment()};
    SplitTunnelState routing{context};
    QStringList toasts;
};

// With the tunnel down nothing is restarted. With it up there is one disconnect, then one connect.
// With no stored configuration no file is written and nothing restarts, even if the tunnel is up,
// and the toast says the mode was saved. A refused disconnect shows its message, or a default one
// when it has none, skips the connect and returns false. A refused connect has its own default
// message.
TEST(SplitTunnelStateTest, ApplyingTheModeRewritesTheManagedFileAndRestartsARunningTunnel) {
    struct Case {
        const char *name;
        bool socialOnly;
        bool baseStored;
        bool tunnelUp;
        VpnBackendResult disconnect, connect;
        bool applied;
        int disconnects, connects;
        QStringList toasts;
        const char *allowedIps;
    };
    const VpnBackendResult ok = VpnBackendResult::success();
    const char *telegram = "AllowedIPs = 149.154.160.0/20, 91.108.12.0/22";
    const Case cases[] = {
        {"social, tunnel down", true, true, false, ok, ok, true, 0, 0, {u"Режим соцсетей применён."_s}, telegram},
        {"full, tunnel down", false, true, false, ok, ok, true, 0, 0, {u"Обычный режим восстановлен."_s}, "AllowedIPs = 0.0.0.0/0, ::/0\n"},
        {"social, tunnel up", true, true, true, ok, ok, true, 1, 1, {u"Режим соцсетей применён."_s}, telegram},
        {"social, no configuration yet",
         true,
         false,
         true,
         ok,
         ok,
         true,
         0,
         0,
         {u"Режим сохранён. Применится после получения конфига."_s},
         nullptr},
        {"full, no configuration yet", false, false, false, ok, ok, true, 0, 0, {u"Обычный режим сохранён."_s}, nullptr},
        {"disconnect refused",
         true,
         true,
         true,
         VpnBackendResult::failure(u"Служба занята."_s),
         ok,
         false,
         1,
         0,
         {u"Служба занята."_s},
         telegram},
        {"disconnect refused silently",
         true,
         true,
         true,
         VpnBackendResult{false, std::nullopt},
         ok,
         false,
         1,
         0,
         {u"Не удалось переподключить VPN."_s},
         telegram},
        {"connect refused silently",
         false,
         true,
         true,
         ok,
         VpnBackendResult{false, std::nullopt},
         false,
         1,
         1,
         {u"Не удалось заново подключить VPN."_s},
         "AllowedIPs = 0.0.0.0/0, ::/0\n"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        Routing rig;
        if (row.baseStored) rig.bed.drive.writeFile(ScreenTestBed::kManagedConfig, kBase);
        rig.bed.backend->connected = row.tunnelUp;
        rig.bed.backend->disconnectResult = row.disconnect;
        rig.bed.backend->connectResult = row.connect;
        // Applications are set before the mode, so social rows build Telegram ranges.
        rig.routing.setSocialOnlyApps({SocialApp::telegram});
        rig.routing.setSocialOnlyEnabled(row.socialOnly);

        EXPECT_EQ(await(rig.routing._applyCurrentConfigMode()), row.applied);

        EXPECT_EQ(rig.bed.backend->disconnects, row.disconnects);
        EXPECT_EQ(rig.bed.backend->connects, row.connects);
        EXPECT_EQ(rig.toasts, row.toasts);
        // A null allowedIps marks the rows where no configuration was stored, so the managed file
        // must still not exist.
        if (row.allowedIps) {
            EXPECT_TRUE(rig.bed.drive.readFile(ScreenTestBed::kManagedConfig).contains(row.allowedIps));
            // Even after a refused restart the managed file is rewritten, and the base path holds
            // the original text unchanged.
            EXPECT_EQ(rig.bed.drive.readFile(u"C:\\ProgramData\\Corlix\\CorlixDev1.base.conf"_s), kBase) << "the base stays as provisioned";
        } else {
            EXPECT_FALSE(rig.bed.exists(ScreenTestBed::kManagedConfig));
        }
    }
}

TEST(SplitTunnelStateTest, TheSwitchIsBusyWhileTheModeIsAppliedAndIgnoredWhileBusy) {
    Routing rig;
    rig.bed.drive.writeFile(ScreenTestBed::kManagedConfig, kBase);
    // This cast assumes the rig's routing state reports through a BackendVpnActivity, which the
    // test bed supplies.
    auto &activity = static_cast<BackendVpnActivity &>(rig.routing.vpnActivity());
    QStringList seen;
    QObject::connect(&activity, &BackendVpnActivity::vpnBusyChanged,
                     [&] { seen << (activity.vpnBusy() ? activity.vpnBusyLabel() + u" / "_s + activity.vpnStatusDetail() : u"idle"_s); });

    rig.routing.setSocialOnlyApps({SocialApp::telegram});
    rig.routing.switchSocialOnly(true);
    // The application is still running when the second switch arrives, so it changes nothing. The
    // mode stays social, as checked below.
    rig.routing.switchSocialOnly(false);  // while the first is applied: ignored

    // Applying runs through the event loop, so the test spins it until the busy flag has changed
    // twice: on and then off.
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (QStringList{u"Обновляем режим... / Пересобираем конфиг и аккуратно применяем новый режим трафика."_s, u"idle"_s}));
    EXPECT_TRUE(rig.routing.socialOnlyEnabled());
    // The status detail shown while busy is cleared once the switch goes idle.
    EXPECT_EQ(activity.vpnStatusDetail(), QString());
    EXPECT_TRUE(rig.bed.drive.readFile(ScreenTestBed::kManagedConfig).contains("149.154.160.0/20"));
}

}  // namespace
}  // namespace vantrel
