// The embedding interface as a runner uses it: engine, view, first frame, teardown.

#include "app/engine/vantrel_engine.h"
#include "app/foundation/client_log.h"
#include "app/shell/runner_link.h"
#include "tests/support/scripted_process_runner.h"
#include "tests/support/temp_drive.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <tuple>

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

// The default project passes no arguments (count 0, null array); the VPN-state test builds its own
// project with one argument instead.
const VantrelEngineProject kProject{"data/qml", "data/icudtl.dat", "data/app.so", 0, nullptr};

// Each test gets a fresh TempDrive, so the client log read through drive starts from whatever that
// test puts there.
class EngineInterfaceTest : public ::testing::Test {
protected:
    // Set once for the whole suite, before any view exists, so every QQuickView renders with Qt's
    // software renderer and needs no GPU.
    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    // Windows-style paths such as kCorlixClientLogPath are read and written through this drive;
    // drive.native gives the real file-system path behind one.
    test::TempDrive drive;
};

// Finds the QQuickView whose platform window id equals the controller's native window. Windows
// without a handle are skipped, because winId() would create a platform window for them. Returns
// nullptr when nothing matches or the match is not a QQuickView.
QQuickView *viewOf(VantrelViewController *controller) {
    const auto id = vantrel_view_controller_get_native_window(controller);
    for (QWindow *window : QGuiApplication::allWindows()) {
        if (window->handle() && static_cast<VantrelNativeWindow>(window->winId()) == id) return qobject_cast<QQuickView *>(window);
    }
    return nullptr;
}

// Passed as the opaque data pointer of the engine's next-frame callback; it counts calls and notes
// the class of the view's root object at the moment the frame was reported.
struct FrameProbe {
    VantrelViewController *controller = nullptr;
    int calls = 0;
    QString rootType;  // of the view's content when the callback ran

    // Static with a void* argument so it can be handed to the C interface as a plain function
    // pointer.
    static void onFrame(void *data) {
        auto *probe = static_cast<FrameProbe *>(data);
        ++probe->calls;
        QQuickView *view = viewOf(probe->controller);
        // rootType stays empty when the view or its root object is missing, which then fails the
        // startsWith check in the test.
        if (view && view->rootObject()) probe->rootType = QString::fromLatin1(view->rootObject()->metaObject()->className());
    }
};

// Runs twice: once with the callback registered on the engine before any view exists, and once
// after the view is created. Both must report exactly one frame showing the root screen while the
// start-up is still held.
TEST_F(EngineInterfaceTest, FirstFrameShowsTheRootScreenWhileTheHardeningRuns) {
    test::ScriptedProcessRunner runner;
    for (const bool beforeView : {false, true}) {
        SCOPED_TRACE(beforeView ? "callback set before the view exists" : "callback set on the view");
        // Removes the previous pass's log, so its "bootstrap session=none" line cannot satisfy
        // this pass's wait.
        QFile::remove(drive.native(kCorlixClientLogPath));
        runner.hold = AsyncEvent::create();  // the hardening's tools wait until the frame is seen
        VantrelEngine *engine = vantrel_engine_create(&kProject);
        ASSERT_NE(engine, nullptr);
        FrameProbe probe;
        if (beforeView) vantrel_engine_set_next_frame_callback(engine, &FrameProbe::onFrame, &probe);
        probe.controller = vantrel_view_controller_create(320, 200, engine);
        ASSERT_NE(probe.controller, nullptr);
        EXPECT_EQ(vantrel_view_controller_get_engine(probe.controller), engine);
        EXPECT_NE(vantrel_view_controller_get_native_window(probe.controller), 0u);
        if (!beforeView) vantrel_engine_set_next_frame_callback(engine, &FrameProbe::onFrame, &probe);
        // Asks for a frame now rather than waiting for one, so the callback can fire within the
        // wait below.
        vantrel_view_controller_force_redraw(probe.controller);

        EXPECT_TRUE(QTest::qWaitFor([&] { return probe.calls > 0; }, 10000));
        EXPECT_TRUE(probe.rootType.startsWith(u"CorlixApp"_s)) << qPrintable(probe.rootType);
        EXPECT_EQ(viewOf(probe.controller)->size(), QSize(320, 200));
        // The start-up has not reported ready yet, which proves the frame came while the held
        // tools were still waiting.
        EXPECT_FALSE(drive.readFile(kCorlixClientLogPath).contains("main startupReady"));
        QTest::qWait(200);  // later frames do not call it again
        // A single call after the 200 ms wait shows the callback is one-shot.
        EXPECT_EQ(probe.calls, 1);
        // Releasing the held tools lets the start-up run on to its bootstrap line.
        runner.hold->set();
        EXPECT_TRUE(QTest::qWaitFor([&] { return drive.readFile(kCorlixClientLogPath).contains("bootstrap session=none"); }, 10000));
        // The controller is destroyed before the next pass creates a new engine.
        vantrel_view_controller_destroy(probe.controller);
    }
}

TEST_F(EngineInterfaceTest, EngineDestroyedDuringStartUpLeavesTheStartUpToFinishAlone) {
    // The real stand-ins: the start-up waits on child processes, so the engine goes first.
    drive.makeDirectory(u"C:\\ProgramData\\Corlix"_s);
    // No ScriptedProcessRunner exists here, so the start-up runs its real child processes while
    // the engine is already gone.
    vantrel_engine_destroy(vantrel_engine_create(&kProject));
    EXPECT_FALSE(drive.readFile(kCorlixClientLogPath).contains("main startupReady"));
    // Allows 20 s because real child processes must finish.
    EXPECT_TRUE(QTest::qWaitFor([&] { return drive.readFile(kCorlixClientLogPath).contains("main startupReady=true"); }, 20000));
    QTest::qWait(100);
    // After the start-up finishes on its own, no window may have been left visible.
    for (QWindow *window : QGuiApplication::allWindows()) EXPECT_FALSE(window->isVisible());
}

// Each invalid argument yields null or 0 rather than an object.
TEST_F(EngineInterfaceTest, InvalidRequestsGiveNothing) {
    EXPECT_EQ(vantrel_engine_create(nullptr), nullptr);
    EXPECT_EQ(vantrel_view_controller_create(320, 200, nullptr), nullptr);
    EXPECT_EQ(vantrel_view_controller_get_native_window(nullptr), 0u);
    EXPECT_EQ(vantrel_view_controller_get_engine(nullptr), nullptr);
    test::ScriptedProcessRunner runner;
    VantrelEngine *engine = vantrel_engine_create(&kProject);
    // A zero width is refused, and nothing is created.
    EXPECT_EQ(vantrel_view_controller_create(0, 200, engine), nullptr);
    VantrelViewController *controller = vantrel_view_controller_create(320, 200, engine);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(vantrel_view_controller_create(320, 200, engine), nullptr);  // it already owns the engine
    vantrel_view_controller_destroy(controller);
}

// Records what each callback reports as phase, server title and optional notice; a null notice
// pointer becomes nullopt, and the strings are copied out during the call.
struct VpnStateProbe {
    std::vector<std::tuple<int, std::string, std::optional<std::string>>> told;

    static void onState(void *data, const VantrelVpnState *state) {
        static_cast<VpnStateProbe *>(data)->told.emplace_back(state->phase, state->server_title,
                                                              state->notice ? std::optional<std::string>(state->notice) : std::nullopt);
    }
};

// What the app publishes reaches the runner's callback as the interface's record; the last
// state is told at once to a callback set later; a cleared or destroyed engine tells nothing.
TEST_F(EngineInterfaceTest, VpnStateReachesTheRunnersCallback) {
    test::ScriptedProcessRunner runner;
    // The "--background" argument is what makes the process link report startedBySystem below.
    const char *arguments[] = {"--background"};
    const VantrelEngineProject project{"data/qml", "data/icudtl.dat", "data/app.so", 1, arguments};
    VantrelEngine *engine = vantrel_engine_create(&project);
    ASSERT_NE(engine, nullptr);
    // The link the app publishes VPN state through; the program it names is this test binary's
    // path with native separators.
    const std::shared_ptr<RunnerLink> link = RunnerLink::forThisProcess();
    EXPECT_TRUE(link->startedBySystem);
    EXPECT_EQ(link->program, QDir::toNativeSeparators(QCoreApplication::applicationFilePath()));

    VpnStateProbe probe;
    vantrel_engine_set_vpn_state_callback(engine, &VpnStateProbe::onState, &probe);
    link->vpnState.publish(VpnPhase::On, u"Netherlands #1"_s);
    link->vpnState.publish(VpnPhase::On, u"Netherlands #1"_s);  // no change, nothing told
    // A notice is reported as a fresh record that repeats the current phase and title with the
    // notice attached.
    link->vpnState.notify(u"Соединение восстановлено"_s);
    // An empty title arrives as "" rather than as a missing field.
    link->vpnState.publish(VpnPhase::Off, QString());
    using Told = std::tuple<int, std::string, std::optional<std::string>>;
    EXPECT_EQ(probe.told, (std::vector<Told>{{VANTREL_VPN_ON, "Netherlands #1", std::nullopt},
                                             {VANTREL_VPN_ON, "Netherlands #1", "Соединение восстановлено"},
                                             {VANTREL_VPN_OFF, "", std::nullopt}}));

    VpnStateProbe later;
    // A callback set later is told the last state at once, without the earlier notice.
    vantrel_engine_set_vpn_state_callback(engine, &VpnStateProbe::onState, &later);
    EXPECT_EQ(later.told, (std::vector<Told>{{VANTREL_VPN_OFF, "", std::nullopt}}));
    // Clearing with null stops reports, so the Connecting state below reaches nobody.
    vantrel_engine_set_vpn_state_callback(engine, nullptr, nullptr);
    link->vpnState.publish(VpnPhase::Connecting, u"Finland #2"_s);
    EXPECT_EQ(later.told.size(), 1u);

    vantrel_engine_set_vpn_state_callback(engine, &VpnStateProbe::onState, &later);
    // The callback is set again, so the replay counts; after destruction the published On state is
    // not reported.
    vantrel_engine_destroy(engine);
    link->vpnState.publish(VpnPhase::On, u"Finland #2"_s);
    EXPECT_EQ(later.told.size(), 2u);  // the replay when set, nothing after the engine went
    // Resets the flag the "--background" start set on this process's link, so it does not carry
    // into later tests.
    link->startedBySystem = false;
}

}  // namespace
}  // namespace vantrel
