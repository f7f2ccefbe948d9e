// The window's VPN button against the development stack, run by window_connect_e2e.sh inside
// the stack's client namespace as its ordinary user (the connect goes through
// VantrelService): a press connects through the first candidate, the probe answers 204
// through the tunnel, the screen shows the connected state and the automatic choice stays
// automatic; once the cool-down is over a second press disconnects and the routes are what
// they were. The user signed in beforehand (vantrelctl), so the window opens on the session
// gate.

#include "app/connection/connection_state.h"
#include "app/core/root_shell_state.h"
#include "platform/windows_env.h"
#include "tests/support/gui_harness.h"

#include <QProcess>
#include <QQmlProperty>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;

constexpr int kFlowTimeoutMs = 60000;

QString run(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(20000)) return u"<no answer>"_s;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString routes() {
    QStringList lines = run(u"ip"_s, {u"-4"_s, u"route"_s, u"show"_s}).split(u'\n');
    lines.sort();
    return lines.join(u'\n');
}

// The probe's status through whatever route the namespace has now.
QString probeStatus() {
    return run(u"curl"_s, {u"-s"_s, u"-o"_s, u"/dev/null"_s, u"-w"_s, u"%{http_code}"_s, u"--max-time"_s, u"8"_s, u"--cacert"_s,
                           qEnvironmentVariable("VANTREL_E2E_CA"), u"https://10.90.0.1/generate_204"_s});
}

class WindowConnect : public ::testing::Test {
protected:
    WindowConnect() {
        applyWindowsEnvironmentDefaults();
        gui.showRoot(u"CorlixApp"_s);
    }
    RootShellState *shell() const { return qvariant_cast<RootShellState *>(QQmlProperty::read(gui.find(u"rootShell"_s), u"shell"_s)); }

    test::GuiHarness gui;
};

TEST_F(WindowConnect, PressConnectsAndPressAgainDisconnects) {
    // The session vantrelctl stored is offered on the gate first.
    ASSERT_TRUE(gui.waitFor([&] { return gui.isShown(u"gateContinueButton"_s); }, kFlowTimeoutMs));
    gui.click(u"gateContinueButton"_s);
    ASSERT_TRUE(gui.waitFor([&] { return gui.isShown(u"vpnPage"_s); }, kFlowTimeoutMs));
    ConnectionState *connection = shell()->connection();
    ASSERT_TRUE(gui.waitFor([&] { return !connection->vpnBusyOrCoolingDown(); }, kFlowTimeoutMs));
    const QString directRoutes = routes();
    QStringList toasts;
    QObject::connect(shell()->toasts(), &ToastQueue::posted, [&toasts](const QString &text) { toasts << text; });

    gui.click(u"vpnButton"_s);
    ASSERT_TRUE(gui.waitFor([&] { return connection->isVpnEnabled() && !connection->vpnBusy(); }, kFlowTimeoutMs))
        << connection->vpnStatusDetail().toStdString();
    EXPECT_EQ(probeStatus(), u"204"_s);
    EXPECT_NE(routes(), directRoutes);
    EXPECT_EQ(gui.text(u"vpnStatusHeadline"_s), u"Включено"_s);
    EXPECT_EQ(toasts, QStringList{u"VPN включён через Netherlands #1."_s});
    EXPECT_TRUE(shell()->catalogue()->selectedServer().autoMode) << "the automatic choice stays automatic";
    EXPECT_EQ(gui.text(u"serverTitle"_s), u"Самая быстрая локация"_s);

    ASSERT_TRUE(gui.waitFor([&] { return !connection->vpnBusyOrCoolingDown(); }, kFlowTimeoutMs));
    gui.click(u"vpnButton"_s);
    ASSERT_TRUE(gui.waitFor([&] { return !connection->isVpnEnabled() && !connection->vpnBusy(); }, kFlowTimeoutMs))
        << connection->vpnStatusDetail().toStdString();
    EXPECT_EQ(routes(), directRoutes);
    EXPECT_EQ(probeStatus(), u"000"_s);
    EXPECT_EQ(gui.text(u"vpnStatusHeadline"_s), u"Отключено"_s);
    EXPECT_EQ(gui.text(u"serverTitle"_s), u"Самая быстрая локация"_s);
}

}  // namespace
}  // namespace vantrel
