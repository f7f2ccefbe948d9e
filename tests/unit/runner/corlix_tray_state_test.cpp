// corlix's main window on Linux with an engine of the test's own: the tray's tip and icon
// follow every VPN state the engine tells, and a notice goes up only while the window is
// hidden. Its own main: the window is a widget, which needs a QApplication.

#include "runner/common/tray_state.h"
#include "runner/linux/main_window.h"

#include <QApplication>
#include <QSignalSpy>
#include <QWindow>

#include <gtest/gtest.h>

namespace vantrel::runner {

using namespace Qt::StringLiterals;
namespace {

// The engine's side of the interface: a plain window as its view, and whatever callback
// the runner hands it.
struct EngineDouble {
    QWindow *view = new QWindow;  // the main window's container takes it over
    VantrelVpnStateCallback vpnState = nullptr;
    void *vpnStateData = nullptr;

    void tell(int phase, const char *title, const char *notice = nullptr) const {
        const VantrelVpnState state{phase, title, notice};
        vpnState(vpnStateData, &state);
    }
};

// The engine the table's functions serve: one per test.
EngineDouble *theEngine = nullptr;

VantrelEngine *asEngine() {
    return reinterpret_cast<VantrelEngine *>(theEngine);
}

VantrelEngineApi engineApi() {
    VantrelEngineApi api{};
    api.vantrel_engine_destroy = [](VantrelEngine *) {};
    api.vantrel_engine_set_next_frame_callback = [](VantrelEngine *, VantrelFrameCallback, void *) {};
    api.vantrel_engine_set_vpn_state_callback = [](VantrelEngine *, VantrelVpnStateCallback callback, void *data) {
        theEngine->vpnState = callback;
        theEngine->vpnStateData = data;
    };
    api.vantrel_view_controller_create = [](int, int, VantrelEngine *) { return reinterpret_cast<VantrelViewController *>(theEngine); };
    api.vantrel_view_controller_destroy = [](VantrelViewController *) {};
    api.vantrel_view_controller_get_engine = [](VantrelViewController *) { return asEngine(); };
    api.vantrel_view_controller_get_native_window = [](VantrelViewController *) {
        return static_cast<VantrelNativeWindow>(theEngine->view->winId());
    };
    api.vantrel_view_controller_force_redraw = [](VantrelViewController *) {};
    return api;
}

// The icon's colour in the middle of its left edge, where the V leaves the square's fill.
QColor fillOf(const QIcon &icon) {
    return icon.pixmap(64, 64).toImage().pixelColor(8, 32);
}

class TrayStateTest : public ::testing::Test {
protected:
    ~TrayStateTest() override { theEngine = nullptr; }

    EngineDouble engine;
    const bool served = (theEngine = &engine, true);
    const VantrelEngineApi api = engineApi();
    MainWindow window{api, asEngine(), true};  // started hidden
};

TEST_F(TrayStateTest, TipAndIconFollowEachStateTold) {
    ASSERT_TRUE(window.create());
    ASSERT_NE(engine.vpnState, nullptr);
    EXPECT_EQ(window.tray().tip(), u"Vantrel"_s);
    const QColor green = fillOf(trayIcon(TrayIconVariant::VpnOn));
    const QColor grey = fillOf(trayIcon(TrayIconVariant::VpnOff));
    ASSERT_NE(green, grey);

    struct Told {
        int phase;
        const char *title;
        QString tip;
        QColor fill;
    };
    const Told steps[] = {
        {VANTREL_VPN_ON, "Netherlands #1", u"Vantrel — VPN включён: Netherlands #1"_s, green},
        {VANTREL_VPN_DISCONNECTING, "Netherlands #1", u"Vantrel — отключаем VPN: Netherlands #1"_s, grey},
        {VANTREL_VPN_OFF, "", u"Vantrel — VPN выключен"_s, grey},
        {VANTREL_VPN_CONNECTING, "", u"Vantrel — подключаем VPN…"_s, grey},
        {VANTREL_VPN_RECONNECTING, "Finland #2", u"Vantrel — переподключаем VPN: Finland #2"_s, grey},
        {VANTREL_VPN_ON, "Finland #2", u"Vantrel — VPN включён: Finland #2"_s, green},
        {42, "Finland #2", u"Vantrel — VPN выключен"_s, grey},
    };
    for (const Told &step : steps) {
        SCOPED_TRACE(step.phase);
        engine.tell(step.phase, step.title);
        EXPECT_EQ(window.tray().tip(), step.tip);
        EXPECT_EQ(fillOf(window.tray().icon()), step.fill);
    }
}

TEST_F(TrayStateTest, ANoticeGoesUpOnlyWhileTheWindowIsHidden) {
    ASSERT_TRUE(window.create());
    QSignalSpy notices(&window.tray(), &TrayIcon::noticeShown);

    engine.tell(VANTREL_VPN_ON, "Netherlands #1", "Связь с сервером восстановлена");
    window.open();
    engine.tell(VANTREL_VPN_ON, "Netherlands #1", "Это окно и так открыто");
    window.close();  // hides it
    ASSERT_FALSE(window.isVisible());
    engine.tell(VANTREL_VPN_RECONNECTING, "Netherlands #1", "Переподключаемся");
    engine.tell(VANTREL_VPN_ON, "Netherlands #1");

    QStringList shown;
    for (const QList<QVariant> &notice : notices) shown << notice.first().toString();
    EXPECT_EQ(shown, (QStringList{u"Связь с сервером восстановлена"_s, u"Переподключаемся"_s}));
    EXPECT_EQ(window.tray().tip(), u"Vantrel — VPN включён: Netherlands #1"_s);
}

}  // namespace
}  // namespace vantrel::runner

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
