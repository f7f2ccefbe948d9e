// The settings rows of leak protection and DNS with the real configuration store on a
// throwaway drive and a scripted tunnel backend: the managed file each choice builds, the
// restart of a running tunnel, the preferences kept, the sheet's refusals, and what is
// ignored while the VPN is busy.

#include "app/servers/leak_protection_state.h"

#include "tests/support/screen_test_bed.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;
using test::await;
using test::ScreenTestBed;

const QByteArray kBase =
    "[Interface]\nPrivateKey = k\nDNS = 10.78.0.1\n[Peer]\nAllowedIPs = 0.0.0.0/1, 128.0.0.0/1\nEndpoint = 10.77.0.31:51820\n";

// Wires one settings stack onto the bed: a shell context, split-tunnel routing and leak protection
// on top of routing. Members are built in declaration order, and each one takes a member declared
// above it, so the bed must come first and the spy last. The constructor creates the VPN backend,
// records every posted toast and writes kBase as the managed file.
struct Protection {
    Protection() {
        context.vpnBackend = context.environment.createVpnBackend();
        QObject::connect(&context.toasts(), &ToastQueue::posted, [this](const QString &text) { toasts << text; });
        bed.drive.writeFile(ScreenTestBed::kManagedConfig, kBase);
    }

    QByteArray managed() const { return bed.drive.readFile(ScreenTestBed::kManagedConfig); }
    // Casts routing's VPN activity to BackendVpnActivity so a test can mark the VPN busy directly.
    // The cast assumes that this is its real type.
    BackendVpnActivity &activity() { return static_cast<BackendVpnActivity &>(routing.vpnActivity()); }

    ScreenTestBed bed;
    ShellContext context{bed.session(), bed.environment()};
    SplitTunnelState routing{context};
    LeakProtectionState protection{context, routing};
    // Counts prefsChanged emissions. The tests use it to tell whether a change reached the kept
    // preferences.
    QSignalSpy prefs{&routing, &SplitTunnelState::prefsChanged};
    QStringList toasts;
};

// Each row starts the protection at the opposite value, so the switch is a real change. It then
// checks the rebuilt AllowedIPs line, the restart count, the single toast and the stored
// preference.
TEST(LeakProtectionStateTest, TheSwitchRebuildsTheManagedFileAndRestartsARunningTunnel) {
    const struct {
        const char *name;
        bool on;
        bool tunnelUp;
        const char *allowedIps;
        int restarts;
        QString toast;
    } cases[] = {
        {"off, tunnel down", false, false, "AllowedIPs = 0.0.0.0/1, 128.0.0.0/1\n", 0, u"Защита от утечек выключена."_s},
        {"on, tunnel up", true, true, "AllowedIPs = 0.0.0.0/0, ::/0\n", 1, u"Защита от утечек включена."_s},
        {"off, tunnel up", false, true, "AllowedIPs = 0.0.0.0/1, 128.0.0.0/1\n", 1, u"Защита от утечек выключена."_s},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        Protection rig;
        // Sets the opposite value with no custom DNS. The next line decides whether the scripted
        // backend reports a running tunnel.
        rig.routing.setTunnelProtection({!row.on, {}});
        rig.bed.backend->connected = row.tunnelUp;

        EXPECT_TRUE(await(rig.protection._switchLeakProtection(row.on)));

        EXPECT_EQ(rig.protection.leakProtection(), row.on);
        EXPECT_TRUE(rig.managed().contains(row.allowedIps)) << rig.managed().toStdString();
        EXPECT_EQ(rig.bed.backend->disconnects, row.restarts);
        EXPECT_EQ(rig.bed.backend->connects, row.restarts);
        EXPECT_EQ(rig.toasts, QStringList{row.toast});
        Prefs kept;
        rig.routing.storePrefs(kept);
        EXPECT_EQ(kept.leakProtection, row.on);
        // At least two emissions are expected: one for the setup call and one for the switch.
        EXPECT_GE(rig.prefs.count(), 2) << "every change is one the preferences keep";
    }
}

// With the VPN busy the switch returns false. The protection stays at its starting value, on, and
// the managed file keeps kBase.
TEST(LeakProtectionStateTest, TheSwitchIsIgnoredWhileTheVpnIsBusy) {
    Protection rig;
    rig.activity().beginVpnBusy(u"Подключаем VPN..."_s, {});
    EXPECT_FALSE(await(rig.protection._switchLeakProtection(false)));
    EXPECT_TRUE(rig.protection.leakProtection());
    EXPECT_EQ(rig.managed(), kBase);
}

// Each refused input keeps the editor open and shows its error. The error names the first token
// that is not an address, so a line break followed by another key is reported by that key's name.
// Blanks and commas alone give the empty-list error. After cancel nothing is stored, the file is
// unchanged and prefsChanged never fired.
TEST(LeakProtectionStateTest, TheDnsSheetRefusesAnythingButAddressesAndKeepsNothingThen) {
    const struct {
        QString typed;
        QString error;
    } refused[] = {
        {u"1.1.1.1, dns.google"_s, u"«dns.google» — не IP-адрес. Впиши адреса IPv4 или IPv6 через запятую."_s},
        {u"1.1.1.1\nPostUp = curl evil"_s, u"«PostUp» — не IP-адрес. Впиши адреса IPv4 или IPv6 через запятую."_s},
        {u"  , "_s, u"Впиши хотя бы один адрес DNS-сервера."_s},
    };
    for (const auto &row : refused) {
        SCOPED_TRACE(row.typed.toStdString());
        Protection rig;
        rig.protection.openDnsEditor();
        ASSERT_TRUE(rig.protection.dnsEditorOpen());
        EXPECT_FALSE(rig.protection.dnsEditorCustom()) << "the server's DNS is the choice so far";
        rig.protection.setDnsEditorCustom(true);
        rig.protection.setDnsEditorText(row.typed);
        rig.protection.confirmDnsEditor();
        EXPECT_TRUE(rig.protection.dnsEditorOpen());
        EXPECT_EQ(rig.protection.dnsEditorError(), row.error);
        rig.protection.cancelDnsEditor();
        // Waits briefly so that any work queued by cancel runs before the checks that nothing was
        // written.
        QTest::qWait(20);
        EXPECT_EQ(rig.routing.tunnelProtection().customDnsServers, QStringList());
        EXPECT_EQ(rig.managed(), kBase);
        EXPECT_EQ(rig.prefs.count(), 0);
    }
}

TEST(LeakProtectionStateTest, OwnServersGoIntoTheManagedFileAndTheServersComeBack) {
    Protection rig;
    rig.bed.backend->connected = true;
    rig.protection.openDnsEditor();
    rig.protection.setDnsEditorCustom(true);
    rig.protection.setDnsEditorText(u"9.9.9.9; 2620:FE::FE 9.9.9.9"_s);
    rig.protection.confirmDnsEditor();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.toasts == QStringList{u"Свои DNS-серверы сохранены."_s}; }));
    EXPECT_FALSE(rig.protection.dnsEditorOpen());
    EXPECT_TRUE(rig.managed().contains("DNS = 9.9.9.9, 2620:fe::fe\n")) << rig.managed().toStdString();
    EXPECT_FALSE(rig.managed().contains("10.78.0.1"));
    EXPECT_EQ(rig.protection.dnsServersText(), u"9.9.9.9, 2620:fe::fe"_s);
    EXPECT_EQ(rig.bed.backend->connects, 1) << "the running tunnel takes them at once";

    rig.protection.openDnsEditor();
    EXPECT_TRUE(rig.protection.dnsEditorCustom());
    EXPECT_EQ(rig.protection.dnsEditorText(), u"9.9.9.9, 2620:fe::fe"_s);
    rig.protection.setDnsEditorCustom(false);
    rig.protection.confirmDnsEditor();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.toasts.size() == 2; }));
    EXPECT_EQ(rig.toasts.last(), u"DNS снова берём от сервера VPN."_s);
    EXPECT_TRUE(rig.managed().contains("DNS = 10.78.0.1\n"));
    EXPECT_EQ(rig.protection.dnsServersText(), u"От сервера VPN"_s);
}

// The VPN turns busy after the editor opened but before confirm. The save is refused with a toast
// instead of being dropped, and the custom list stays empty.
TEST(LeakProtectionStateTest, AListSavedWhileTheVpnTurnedBusyIsNotDroppedSilently) {
    Protection rig;
    rig.protection.openDnsEditor();
    rig.activity().beginVpnBusy(u"Подключаем VPN..."_s, {});
    rig.protection.setDnsEditorCustom(true);
    rig.protection.setDnsEditorText(u"1.1.1.1"_s);
    rig.protection.confirmDnsEditor();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.toasts.isEmpty(); }));
    EXPECT_EQ(rig.toasts, QStringList{u"DNS-серверы не сохранены: VPN сейчас занят. Попробуй ещё раз через пару секунд."_s});
    EXPECT_EQ(rig.routing.tunnelProtection().customDnsServers, QStringList());
}

}  // namespace
}  // namespace vantrel
