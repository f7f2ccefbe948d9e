// The screens of the app root, the gate and the shell, driven through the GUI harness with
// real state objects: what each shows, what a tap does, and screenshots of each in both
// themes at both widths.

#include "app/core/root_shell_state.h"
#include "app/core/session_gate_page_state.h"
#include "tests/support/gui_harness.h"
#include "tests/support/screen_test_bed.h"
#include "tests/support/scripted_process_runner.h"
#include "tests/support/scripted_tunnel_machine.h"

#include <QQmlProperty>
#include <QTest>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test::ScreenTestBed;

// Path of the stored-session file. Whether it exists decides whether the root routes to the gate
// or to sign-in.
const QString kPlainSession = u"C:\\Users\\ann\\AppData\\Roaming\\Vantrel\\state\\session.json"_s;

// The root shows the loading screen first, then applies the stored dark theme, then routes by the
// session file: a stored session leads to the gate page, and none leads to the auth page. The
// loading screen must be gone once the target page shows.
TEST(Screens, TheRootShowsLoadingThenTheScreenTheSessionCalls) {
    struct Case {
        const char *name;
        bool sessionStored;
        QString screen;
    };
    const Case cases[] = {
        {"stored session", true, u"sessionGatePage"_s},
        {"no session", false, u"authPage"_s},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        ScreenTestBed bed;
        test::ScriptedProcessRunner runner;  // the Windows tools answer; no tunnel of this machine is touched
        if (row.sessionStored) bed.drive.writeFile(kPlainSession, R"({"accessToken":"t-1","email":"ann@example.com"})");
        bed.drive.writeFile(ScreenTestBed::kPrefs, R"({"themeMode":"dark"})");
        test::GuiHarness gui;

        // The loading screen is asserted right after showRoot, before any wait lets the session
        // check finish.
        QQuickItem *root = gui.showRoot(u"CorlixApp"_s);

        ASSERT_TRUE(gui.isShown(u"loadingScreen"_s));
        EXPECT_TRUE(gui.waitFor([&] { return root->property("dark").toBool(); })) << "the stored theme";
        EXPECT_TRUE(gui.waitFor([&] { return gui.isShown(row.screen); }));
        EXPECT_FALSE(gui.isShown(u"loadingScreen"_s));
    }
}

// From a stored session, the gate shows the stored email and a continue label built from it. A
// click replaces the gate with the shell, which opens on its VPN tab.
TEST(Screens, TheGateContinuesIntoTheShell) {
    ScreenTestBed bed;
    test::ScriptedProcessRunner runner;
    bed.drive.writeFile(kPlainSession, R"({"accessToken":"t-1","email":"ann@example.com"})");
    test::GuiHarness gui;
    gui.showRoot(u"CorlixApp"_s);
    ASSERT_TRUE(gui.waitFor([&] { return gui.isShown(u"sessionGatePage"_s); }));
    EXPECT_EQ(gui.text(u"gateEmail"_s), u"ann@example.com"_s);
    EXPECT_EQ(gui.text(u"gateContinueButton"_s), u"Продолжить как ann@example.com"_s);

    gui.click(u"gateContinueButton"_s);

    EXPECT_TRUE(gui.waitFor([&] { return gui.isShown(u"rootShell"_s); }));
    EXPECT_TRUE(gui.isShown(u"vpnPage"_s));
}

// Adapts the shared event to the sign-out callback's Task type, so sign-out stays pending until
// the test sets the event.
QCoro::Task<> waitUntilSet(std::shared_ptr<AsyncEvent> event) {
    co_await event->wait();
}

// Switch-account starts a sign-out that stays pending. While the gate is busy, the continue click
// is ignored, the label reads the wait text and both buttons are disabled. Setting the event
// finishes sign-out and frees the gate, so continue then calls back once.
TEST(Screens, TheGateLocksBothChoicesWhileSigningOut) {
    int continued = 0;
    const std::shared_ptr<AsyncEvent> signedOut = AsyncEvent::create();
    // The sign-out lambda captures the shared_ptr by value, so the event outlives each call it
    // hands out.
    SessionGatePageState gate(
        u"ann@example.com"_s, [signedOut] { return waitUntilSet(signedOut); }, [&] { ++continued; });
    test::GuiHarness gui;
    gui.show(u"SessionGatePage"_s, {{u"gate"_s, QVariant::fromValue(&gate)}});
    gui.screenshots(u"session-gate"_s);

    gui.click(u"gateSwitchAccountButton"_s);
    gui.click(u"gateContinueButton"_s);

    EXPECT_EQ(continued, 0);
    EXPECT_EQ(gui.text(u"gateContinueButton"_s), u"Подождите…"_s);
    EXPECT_FALSE(gui.find(u"gateContinueButton"_s)->isEnabled());
    EXPECT_FALSE(gui.find(u"gateSwitchAccountButton"_s)->isEnabled());
    gui.screenshots(u"session-gate-busy"_s);

    signedOut->set();
    ASSERT_TRUE(gui.waitFor([&] { return !gate.busy(); }));
    gui.click(u"gateContinueButton"_s);
    EXPECT_EQ(continued, 1);
    EXPECT_FALSE(gui.isShown(u"gateContinueButton"_s)) << "the shell takes the gate's place";
}

TEST(Screens, LoadingScreenShowsTheStatus) {
    test::GuiHarness gui;
    gui.show(u"CenteredLoading"_s, {{u"statusText"_s, u"Проверяем сохранённую сессию..."_s}});
    EXPECT_EQ(gui.text(u"loadingStatusText"_s), u"Проверяем сохранённую сессию..."_s);
    gui.screenshots(u"loading"_s);
}

// Builds a fully loaded shell and shows it with the QML bound to the real state object. Members
// are destroyed in reverse order, so gui goes first and releases the QML before the shell it
// references, and the shell goes before the bed whose session and environment it uses.
class ShellScreenTest : public ::testing::Test {
protected:
    ShellScreenTest() {
        ShellInputs inputs;
        inputs.session = bed.session();
        shell = std::make_unique<RootShellState>(std::move(inputs), bed.environment());
        EXPECT_TRUE(QTest::qWaitFor([&] { return shell->pendingVpnActionChecked(); }));
        gui.show(u"RootShell"_s, {{u"shell"_s, QVariant::fromValue(shell.get())}});
    }

    ScreenTestBed bed;
    std::unique_ptr<RootShellState> shell;
    test::GuiHarness gui;
};

// The rows visit tab 1, then 2, then 0, so each click is a real change from the tab shown before
// it.
TEST_F(ShellScreenTest, TheNavigationShowsEachTab) {
    struct Case {
        QString item;
        int tab;
        QString page;
        QString screenshot;
    };
    const Case cases[] = {
        {u"navTrial"_s, 1, u"tariffPage"_s, u"shell-trial"_s},
        {u"navSettings"_s, 2, u"settingsPage"_s, u"shell-settings"_s},
        {u"navVpn"_s, 0, u"vpnPage"_s, u"shell-vpn"_s},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.item.toStdString());
        gui.click(row.item);
        EXPECT_EQ(shell->tabIndex(), row.tab);
        EXPECT_TRUE(gui.isShown(row.page));
        gui.screenshots(row.screenshot);
    }
}

// A scrim click closes the sheet without a save. A click on the first option picks it and
// schedules one. settle gives the sheet time to rise before each click.
TEST_F(ShellScreenTest, TheLanguageSheetOpensAndCloses) {
    shell->pickLanguage();
    gui.settle(250);
    ASSERT_TRUE(gui.isShown(u"choiceSheet"_s));
    gui.screenshots(u"language-sheet"_s);

    gui.click(u"choiceSheetScrim"_s);
    EXPECT_FALSE(shell->choiceSheet()->open());
    EXPECT_FALSE(shell->prefsSavePending());

    shell->pickLanguage();
    gui.settle(250);
    gui.click(u"choiceOption0"_s);
    EXPECT_FALSE(shell->choiceSheet()->open());
    EXPECT_TRUE(shell->prefsSavePending());
}

// The toast bar appears after a short settle and hides once the fake clock passes its four
// seconds.
TEST_F(ShellScreenTest, AToastShowsAtTheBottomForFourSeconds) {
    shell->_toast(u"Режим соцсетей применён."_s);
    gui.settle(200);
    EXPECT_TRUE(gui.isShown(u"toastBar"_s));
    EXPECT_EQ(gui.text(u"toastText"_s), u"Режим соцсетей применён."_s);
    gui.screenshots(u"toast"_s);

    bed.clock->advance(4s);
    EXPECT_TRUE(gui.waitFor([&] { return !gui.isShown(u"toastBar"_s); }));
}

// The shell on its settings tab, the Windows tools scripted for what runs them once it is
// up (the support page's refresh).
class ShellOverlayTest : public ShellScreenTest {
protected:
    // This body runs after the runner and machine members are built, so the scripted tools are in
    // place when the settings tab starts the support refresh.
    ShellOverlayTest() { gui.click(u"navSettings"_s); }

    // `text` on screen: the toasts queued before it (a failed refresh of the page) have had
    // their four seconds.
    void showToast(const QString &text) {
        shell->_toast(text);
        // Advances at most eight toast lengths. The bound stops a queue that never reaches the
        // text from looping forever, and the ASSERT then reports the failure.
        for (int shown = 0; shown < 8 && shell->toasts()->text() != text; ++shown) {
            bed.clock->advance(ToastQueue::kShownFor);
            gui.settle();
        }
        ASSERT_EQ(shell->toasts()->text(), text);
    }
    void clearToasts() {
        // The same bound of eight, here draining every queued toast so the next row starts with an
        // empty bar.
        for (int shown = 0; shown < 8 && !shell->toasts()->text().isEmpty(); ++shown) bed.clock->advance(ToastQueue::kShownFor);
    }

    test::ScriptedProcessRunner runner;
    // The machine is built on the runner, so it is declared after it.
    test::ScriptedTunnelMachine machine{runner};
};

// A toast raised while a sheet, a dialog or a full page is open is drawn over it, and stays
// in view when what was open closes.
TEST_F(ShellOverlayTest, AToastIsSeenOverEverythingTheShellOpens) {
    struct Case {
        QString name;
        QString item;  // shown while it is open
        std::function<void(RootShellState &)> open;
        std::function<void(RootShellState &)> close;
    };
    const Case cases[] = {
        {u"language-sheet"_s, u"choiceSheet"_s, [](auto &s) { s.pickLanguage(); }, [](auto &s) { s.choiceSheet()->dismiss(); }},
        {u"server-picker"_s, u"serverPicker"_s, [](auto &s) { s.catalogue()->openServerPicker(); },
         [](auto &s) { s.catalogue()->closeServerPicker(); }},
        {u"apps-picker"_s, u"socialAppsPicker"_s, [](auto &s) { s.splitTunnel()->openSocialAppsPicker(); },
         [](auto &s) { s.splitTunnel()->cancelAppPicker(); }},
        {u"dns-sheet"_s, u"dnsServersSheet"_s, [](auto &s) { s.leakProtection()->openDnsEditor(); },
         [](auto &s) { s.leakProtection()->cancelDnsEditor(); }},
        {u"phone-dialog"_s, u"phoneBindingDialog"_s, [](auto &s) { s.contacts()->openPhoneBinding(); },
         [](auto &s) { s.contacts()->phoneDialog()->close(); }},
        {u"about-dialog"_s, u"aboutDialog"_s, [](auto &s) { s.settings()->showAbout(); }, [](auto &s) { s.settings()->closeAbout(); }},
        {u"updates-page"_s, u"updatesPage"_s, [](auto &s) { s.updates()->openOrdinary(); }, [](auto &s) { s.updates()->close(); }},
        {u"support-page"_s, u"diagnosticsPage"_s, [](auto &s) { s.settings()->openSupport(); },
         [](auto &s) { s.settings()->diagnostics()->close(); }},
    };
    // For each overlay: open it, wait until it is shown, settle through its rise, put the toast on
    // screen and screenshot it. Then close the overlay, check the toast is still visible, and
    // drain the queue.
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name.toStdString());
        row.open(*shell);
        ASSERT_TRUE(gui.waitFor([&] { return gui.isShown(row.item); })) << gui.whyHidden(row.item).toStdString();
        gui.settle(300);  // a sheet rises over 200 ms

        // showToast waits out any toasts queued ahead of this one, such as one from a failed
        // refresh.
        showToast(u"Не удалось получить VPN-конфиг."_s);
        EXPECT_TRUE(gui.waitFor([&] { return gui.isShown(u"toastText"_s); })) << gui.whyHidden(u"toastText"_s).toStdString();
        gui.screenshots(u"toast-over-"_s + row.name);

        row.close(*shell);
        EXPECT_TRUE(gui.waitFor([&] { return !gui.isShown(row.item); }));
        // The toast keeps the rest of its time after the overlay closes, so it must still be
        // visible on the settings tab.
        EXPECT_TRUE(gui.isShown(u"toastText"_s)) << "the rest of its time on the tab: " << gui.whyHidden(u"toastText"_s).toStdString();
        clearToasts();
        EXPECT_TRUE(gui.waitFor([&] { return !gui.isShown(u"toastBar"_s); }));
    }
}

}  // namespace
}  // namespace vantrel
