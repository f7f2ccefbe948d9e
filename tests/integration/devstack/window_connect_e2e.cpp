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
#include "tests/integration/devstack/client_namespace.h"
#include "tests/support/gui_harness.h"

#include <QQmlProperty>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;

using test::probeStatus;
using test::routes;

constexpr int kFlowTimeoutMs = 60000;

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
