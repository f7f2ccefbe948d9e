// The VPN tab through the GUI harness inside the real shell, with a scripted tunnel
// backend and the real Windows tool stand-ins: the button in each state, the plan button,
// the server row and the routing switch, the WireGuard card with a real installation
// through the winget stand-in, and screenshots of every state in both themes.

#include "app/core/root_shell_state.h"
#include "tests/support/gated_tool.h"
#include "tests/support/gui_harness.h"
#include "tests/support/screen_test_bed.h"

#include <QQmlProperty>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test::ScreenTestBed;

const QString kWireGuardExe = u"C:\\Program Files\\WireGuard\\wireguard.exe"_s;

// Members are destroyed in reverse order, so the GUI and the shell go before the bed whose clock,
// drive and backend they use.
class VpnPageTest : public ::testing::Test {
protected:
    // WireGuard is installed unless a test says otherwise before start().
    void start(bool wireGuardInstalled = true) {
        // Written before the shell is built, so the first WireGuard check already finds the file.
        if (wireGuardInstalled) bed.drive.writeFile(kWireGuardExe, "exe");
        ShellInputs inputs;
        inputs.session = bed.session();
        shell = std::make_unique<RootShellState>(std::move(inputs), bed.environment());
        QObject::connect(&shell->context().toasts(), &ToastQueue::posted, [this](const QString &text) { toasts << text; });
        // Waits until both startup checks have finished, so the page is never shown with an
        // undetermined WireGuard state.
        ASSERT_TRUE(QTest::qWaitFor([&] { return shell->pendingVpnActionChecked() && connection().wireGuardState().has_value(); }));
        gui.show(u"RootShell"_s, {{u"shell"_s, QVariant::fromValue(shell.get())}});
        gui.settle();
    }

    ConnectionState &connection() const { return *shell->connection(); }
    // Reads isEnabled of whatever item gui.find returns for the name.
    bool enabled(const QString &name) const { return gui.find(name)->isEnabled(); }
    // Awaits a status sync and then settles the GUI so the page shows the new state.
    void sync() {
        test::await(connection()._syncVpnStatus());
        gui.settle();
    }

    ScreenTestBed bed;
    test::ScopedEnv programFiles{"ProgramFiles", u"C:\\Program Files"_s};
    std::unique_ptr<RootShellState> shell;
    test::GuiHarness gui;
    // Collects every posted toast text in order, so tests can read the latest one with last().
    QStringList toasts;
};

// Rows run in order on one shell and build on each other: "connected" relies on the cooldown
// started in the row before it and ends it by advancing the clock 2 s.
TEST_F(VpnPageTest, TheButtonAndStatusFollowTheConnection) {
    start();
    struct Case {
        const char *name;
        std::function<void()> enter;
        QString button;
        bool enabled;
        bool spinner;
        QString headline, hint;  // hint empty: hidden
    };
    const QString cooldown =
        u"VPN только что включился. Кнопка разблокируется через секунду, чтобы избежать случайного двойного нажатия."_s;
    const Case cases[] = {
        {"disconnected", [] {}, u"Подключить VPN"_s, true, false, u"Отключено"_s, {}},
        {"busy with a label",
         [&] {
             connection()._setVpnBusyUi(u"Пробуем Netherlands #1: готовим подключение именно для этого устройства."_s,
                                        u"Получаем конфиг..."_s);
         },
         u"Подключаем VPN..."_s, false, true, u"Получаем конфиг..."_s,
         u"Пробуем Netherlands #1: готовим подключение именно для этого устройства."_s},
        {"connected, cooling down",
         [&] {
             // Clears the busy state left by the previous row before the tunnel is reported up.
             connection()._clearVpnBusyUi();
             bed.backend->connected = true;
             sync();
             // A cooldown with text keeps the button disabled and shows that text as the hint.
             connection()._startVpnTapCooldown(cooldown);
         },
         u"Отключить VPN"_s, false, false, u"Включено"_s, cooldown},
        {"connected", [&] { bed.clock->advance(2s); }, u"Отключить VPN"_s, true, false, u"Включено"_s, {}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        row.enter();
        gui.settle();
        EXPECT_EQ(gui.text(u"vpnButton"_s), row.button);
        EXPECT_EQ(enabled(u"vpnButton"_s), row.enabled);
        // Only the busy row shows the spinner.
        EXPECT_EQ(gui.isShown(u"vpnButtonSpinner"_s), row.spinner);
        EXPECT_EQ(gui.text(u"vpnStatusHeadline"_s), row.headline);
        EXPECT_EQ(gui.isShown(u"vpnStatusHint"_s), !row.hint.isEmpty());
        if (!row.hint.isEmpty()) {
            EXPECT_EQ(gui.text(u"vpnStatusHint"_s), row.hint);
        }
        // The setup card stays hidden in every row because start() installed WireGuard.
        EXPECT_FALSE(gui.isShown(u"wireGuardSetupCard"_s));
        // Screenshot names come from the row name, e.g. "connected, cooling down" becomes
        // "vpn-connected-cooling-down".
        gui.screenshots(u"vpn-"_s + QString::fromLatin1(row.name).replace(u", "_s, u"-"_s).replace(u' ', u'-'));
    }
}

// Read from the configuration the tunnel runs with, not from the setting.
TEST_F(VpnPageTest, TheProtectionLineFollowsTheRunningConfiguration) {
    // Common part of the running config; each row appends its own AllowedIPs line.
    const QByteArray peer = "[Interface]\nPrivateKey = k\nDNS = 10.78.0.1\n[Peer]\nPublicKey = p\nEndpoint = 10.77.0.31:51820\n";
    start();
    const struct {
        const char *name;
        bool connected;
        QByteArray running;
        bool shown;
    } cases[] = {
        {"connected-protected", true, peer + "AllowedIPs = 0.0.0.0/0, ::/0\n", true},
        {"connected-halves", true, peer + "AllowedIPs = 0.0.0.0/1, 128.0.0.0/1\n", false},
        {"disconnected", false, peer + "AllowedIPs = 0.0.0.0/0, ::/0\n", false},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        // Rewrites the running config before each sync, so the line is read from this file, not
        // from the preference.
        bed.drive.writeFile(ScreenTestBed::kManagedConfig, row.running);
        bed.backend->connected = row.connected;
        sync();
        EXPECT_EQ(gui.isShown(u"vpnProtectionLine"_s), row.shown);
        // Per the "connected-halves" row, two /1 halves covering IPv4 do not show the line; only
        // shown rows are checked further and captured.
        if (!row.shown) continue;
        EXPECT_EQ(gui.text(u"vpnProtectionText"_s), u"Защита от утечек включена: весь трафик идёт только через VPN."_s);
        gui.screenshots(u"vpn-"_s + QString::fromLatin1(row.name));
    }
}

TEST_F(VpnPageTest, APressThatFailsEndsDisconnectedWithItsToast) {
    start();
    // Nothing is scripted to supply a config, so the press is expected to fail.
    gui.click(u"vpnButton"_s);
    // Waits up to 30 s for the attempt to end.
    ASSERT_TRUE(gui.waitFor([&] { return !connection().vpnBusy(); }, 30000));
    gui.settle();
    EXPECT_EQ(gui.text(u"vpnStatusHeadline"_s), u"Отключено"_s);
    EXPECT_TRUE(enabled(u"vpnButton"_s));
    EXPECT_EQ(toasts.last(), u"Не удалось получить VPN-конфиг."_s);
    // The failure happens before the backend: it was never asked to connect.
    EXPECT_EQ(bed.backend->connects, 0);
    gui.screenshots(u"vpn-error"_s);
}

TEST_F(VpnPageTest, PlanServerAndRoutingControls) {
    start();
    EXPECT_EQ(QQmlProperty::read(gui.find(u"planButton"_s), u"title"_s).toString(), u"Тариф"_s);
    EXPECT_EQ(QQmlProperty::read(gui.find(u"planButton"_s), u"line"_s).toString(), u"Текущий: Base • открыть тариф"_s);
    EXPECT_EQ(gui.text(u"serverTitle"_s), u"Самая быстрая локация"_s);
    EXPECT_EQ(gui.text(u"serverSubtitle"_s), u"Автовыбор"_s);
    EXPECT_EQ(QQmlProperty::read(gui.find(u"socialOnlySwitch"_s), u"line"_s).toString(),
              u"Выбери приложения, которые должны идти через VPN"_s);

    // The routing switch is ignored while the connection is busy.
    connection()._setVpnBusyUi(u"d"_s, u"l"_s);
    gui.flipSwitch(u"socialOnlySwitch"_s);
    EXPECT_FALSE(shell->splitTunnel()->socialOnlyEnabled());
    connection()._clearVpnBusyUi();
    gui.flipSwitch(u"socialOnlySwitch"_s);
    // Waits for both the enabled routing and the end of the busy state the change brings.
    ASSERT_TRUE(gui.waitFor([&] { return shell->splitTunnel()->socialOnlyEnabled() && !connection().vpnBusy(); }));
    EXPECT_EQ(QQmlProperty::read(gui.find(u"socialOnlySwitch"_s), u"line"_s).toString(), u"Через VPN: Telegram, Instagram"_s);

    gui.click(u"configureAppsButton"_s);
    ASSERT_TRUE(gui.waitFor([&] { return shell->splitTunnel()->appPickerOpen(); }));
    // Closes the picker without a choice before the server row is clicked.
    shell->splitTunnel()->cancelAppPicker();
    gui.settle(400);

    gui.click(u"serverRow"_s);
    ASSERT_TRUE(gui.waitFor([&] { return shell->catalogue()->serverPickerOpen(); }, 30000));
    gui.settle(400);
    gui.click(u"serverRow3"_s);  // London #1 of the built-in list
    ASSERT_TRUE(gui.waitFor([&] { return gui.text(u"serverTitle"_s) == u"London #1"_s; }));
    // The subtitle shows the chosen server's latency.
    EXPECT_EQ(gui.text(u"serverSubtitle"_s), u"72 ms"_s);
    // Prefs are written only after the save delay, so the test clock is advanced by exactly that
    // delay before reading the file.
    bed.clock->advance(RootShellState::kPrefsSaveDelay);
    EXPECT_TRUE(gui.waitFor([&] { return bed.drive.readFile(ScreenTestBed::kPrefs).contains(R"("serverId":"gb-lon-1")"); }));

    gui.click(u"planButton"_s);
    // The plan button moves the shell to tab index 1.
    EXPECT_EQ(shell->tabIndex(), 1);
}

TEST_F(VpnPageTest, WireGuardMissingInstallsThroughWingetAndIsFoundAgain) {
    // The test needs both wg and wireguard-go on the PATH and is skipped otherwise.
    const bool hostRunsTunnels =
        !QStandardPaths::findExecutable(u"wg"_s).isEmpty() && !QStandardPaths::findExecutable(u"wireguard-go"_s).isEmpty();
    if (!hostRunsTunnels) GTEST_SKIP() << "the host has no wg or wireguard-go";
    // Without the executable the setup card shows and the VPN button is disabled.
    start(false);
    ASSERT_TRUE(gui.isShown(u"wireGuardSetupCard"_s));
    EXPECT_EQ(gui.text(u"wireGuardSetupTitle"_s), u"Установи системный компонент перед первым подключением"_s);
    EXPECT_EQ(gui.text(u"wireGuardSetupText"_s), u"Vantrel установит компонент, который нужен для подключения."_s);
    EXPECT_FALSE(enabled(u"vpnButton"_s));
    gui.screenshots(u"vpn-wireguard-missing"_s);

    // winget waits at a gate while the card shows the installation under way.
    const test::GatedTool winget(u"winget"_s);
    gui.click(u"wireGuardInstallButton"_s);
    ASSERT_TRUE(gui.waitFor([&] { return winget.reached(); }, 30000));
    EXPECT_EQ(gui.text(u"wireGuardInstallButton"_s), u"Установка…"_s);
    EXPECT_FALSE(enabled(u"wireGuardCheckAgainButton"_s));
    winget.open();
    // Waits up to 60 s once the gate is opened.
    ASSERT_TRUE(gui.waitFor([&] { return !connection().installingWireGuard(); }, 60000));
    EXPECT_EQ(toasts.last(), u"Системный компонент установлен."_s);
    EXPECT_TRUE(gui.waitFor([&] { return !gui.isShown(u"wireGuardSetupCard"_s); }, 30000));
    EXPECT_TRUE(enabled(u"vpnButton"_s));
    gui.screenshots(u"vpn-wireguard-installed"_s);

    // Gone again (removed by hand): "Проверить снова" finds that, and then the installation.
    QFile::remove(bed.drive.native(kWireGuardExe));
    // Refreshes the WireGuard state directly instead of waiting for a periodic check.
    test::await(connection()._refreshWireGuardState());
    ASSERT_TRUE(gui.waitFor([&] { return gui.isShown(u"wireGuardSetupCard"_s); }));
    // The file is back, but the card stays until the check-again button is clicked.
    bed.drive.writeFile(kWireGuardExe, "exe");
    gui.settle();
    gui.click(u"wireGuardCheckAgainButton"_s);
    EXPECT_TRUE(gui.waitFor([&] { return !gui.isShown(u"wireGuardSetupCard"_s); }, 30000));
}

}  // namespace
}  // namespace vantrel
