// The app root and its bootstrap with the real stores on a throwaway drive, a scripted
// tunnel backend and a manual clock: the pending disconnect, the loading minimum, the screen
// choice, sign-in completion, sign-out and the theme mode.

#include "app/core/corlix_app_state.h"
#include "tests/support/screen_test_bed.h"

#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test::ScreenTestBed;

// Runs the bootstrap up to its loading minimum (its steps take no time on the manual clock
// unless a test lets time pass), then through it.
void loadThroughMinimum(ScreenTestBed &bed, AppBootstrapState &bootstrap) {
    // Waits until the bootstrap is either sleeping on the clock or already done. Advancing by the
    // full minimum then covers whatever sleep is left, because that sleep is never longer than the
    // minimum.
    bootstrap.load();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bed.clock->pendingCount() > 0 || !bootstrap.loading(); }));
    bed.clock->advance(AppBootstrapState::kMinimumLoading);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bootstrap.loading(); }));
}

// bed is declared before app, so it is built first and app can be given its environment.
class BootstrapTest : public ::testing::Test {
protected:
    AppBootstrapState &bootstrap() { return *app.bootstrap(); }

    ScreenTestBed bed;
    CorlixAppState app{bed.environment()};
};

// Only a disconnect is settled at startup. "Disconnect\n" counts as one despite its capital letter
// and newline, and it is cleared only when the backend succeeds. A connect is left in the file.
TEST_F(BootstrapTest, APendingActionIsSettledBeforeTheGateShows) {
    struct Case {
        const char *name;
        std::optional<QByteArray> pending;
        bool disconnectSucceeds;
        int disconnects;
        bool stillPending;
    };
    const Case cases[] = {
        {"a disconnect that succeeds is cleared", "Disconnect\n", true, 1, false},
        {"a disconnect that fails stays for the shell", "disconnect", false, 1, true},
        {"a connect is left to the shell", "connect", true, 0, true},
        {"nothing pending", std::nullopt, true, 0, false},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // A fresh bed and app per row, which shadow the fixture's own.
        ScreenTestBed bed;
        bed.storeSession();
        if (row.pending) bed.drive.writeFile(ScreenTestBed::kPendingAction, *row.pending);
        bed.backend->disconnectResult = row.disconnectSucceeds ? VpnBackendResult::success() : VpnBackendResult::failure(u"нет"_s);
        CorlixAppState app(bed.environment());
        std::optional<bool> pendingAtGate;
        // Notes whether the action file exists at the moment the gate appears, not after loading
        // has finished.
        QObject::connect(app.bootstrap(), &AppBootstrapState::screenChanged, [&] {
            if (app.bootstrap()->screen() == u"gate"_s) pendingAtGate = bed.exists(ScreenTestBed::kPendingAction);
        });

        loadThroughMinimum(bed, *app.bootstrap());

        ASSERT_TRUE(pendingAtGate.has_value());
        EXPECT_EQ(*pendingAtGate, row.stillPending);
        EXPECT_EQ(bed.backend->disconnects, row.disconnects);
        ASSERT_NE(app.bootstrap()->gate(), nullptr);
        EXPECT_EQ(app.bootstrap()->gate()->email(), u"ann@example.com"_s);
        // Every row logs the same three lines, whether or not a disconnect ran.
        EXPECT_EQ(bed.clientLog(),
                  (QStringList{u"bootstrap load start"_s, u"bootstrap session=present"_s, u"bootstrap ready screen=gate"_s}));
    }
}

TEST_F(BootstrapTest, TheLoadingScreenStaysAtLeast850Milliseconds) {
    struct Case {
        std::chrono::milliseconds stepsTake;
        QList<std::chrono::milliseconds> sleeps;
    };
    // 100 ms of steps leaves a 750 ms sleep and 849 ms leaves 1 ms, which together with the steps
    // makes the 850 ms minimum. At 850 ms or more, no sleep is taken.
    const Case cases[] = {{100ms, {750ms}}, {849ms, {1ms}}, {850ms, {}}, {2000ms, {}}};
    for (const Case &row : cases) {
        SCOPED_TRACE(row.stepsTake.count());
        ScreenTestBed bed;
        // Without a session the bootstrap disconnects, so this hook makes the steps take stepsTake
        // on the manual clock.
        bed.backend->duringDisconnect = [clock = bed.clock, row] { clock->advance(row.stepsTake); };
        CorlixAppState app(bed.environment());
        AppBootstrapState &bootstrap = *app.bootstrap();

        bootstrap.load();
        ASSERT_TRUE(QTest::qWaitFor([&] { return bed.clock->pendingCount() > 0 || !bootstrap.loading(); }));

        EXPECT_EQ(bed.clock->sleeps, row.sleeps);
        if (!row.sleeps.isEmpty()) {
            // Advances to 1 ms short of the sleep and lets events run, so the screen can be
            // checked while it should still be loading.
            bed.clock->advance(row.sleeps.first() - 1ms);
            QTest::qWait(20);
            EXPECT_EQ(bootstrap.screen(), u"loading"_s) << "1 ms early";
            bed.clock->advance(1ms);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return bootstrap.screen() == u"auth"_s; }));
    }
}

// With no session, one disconnect is attempted however the backend answers, even when it throws,
// and the auth screen still follows.
TEST_F(BootstrapTest, WithoutASessionATunnelIsTakenDownAndSignInFollows) {
    struct Case {
        const char *name;
        VpnBackendResult result;
        bool throws;
    };
    const Case cases[] = {
        {"no tunnel to take down", VpnBackendResult::failure(u"Туннель не найден"_s), false},
        {"a tunnel taken down", VpnBackendResult::success(), false},
        {"the backend throws", VpnBackendResult::success(), true},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        ScreenTestBed bed;
        bed.backend->disconnectResult = row.result;
        bed.backend->throwOnDisconnect = row.throws;
        CorlixAppState app(bed.environment());
        // Starts with the text shown before loading, then appends each change, so the whole
        // sequence can be compared.
        QStringList statusTexts{app.bootstrap()->statusText()};
        QObject::connect(app.bootstrap(), &AppBootstrapState::statusTextChanged, [&] { statusTexts << app.bootstrap()->statusText(); });

        loadThroughMinimum(bed, *app.bootstrap());

        EXPECT_EQ(app.bootstrap()->screen(), u"auth"_s);
        EXPECT_EQ(bed.backend->disconnects, 1);
        EXPECT_EQ(statusTexts, (QStringList{u"Запускаем Vantrel..."_s, u"Проверяем системный компонент..."_s,
                                            u"Проверяем сохранённую сессию..."_s, u"Готовим сетевой слой..."_s}));
        EXPECT_EQ(bed.clientLog(), (QStringList{u"bootstrap load start"_s, u"bootstrap session=none"_s, u"bootstrap ready screen=auth"_s}));
    }
}

TEST_F(BootstrapTest, SignInGoesStraightToTheShellAndIsStored) {
    loadThroughMinimum(bed, bootstrap());
    ASSERT_EQ(bootstrap().screen(), u"auth"_s);

    // The new session goes straight to the shell, with no gate, and is written to the store.
    test::await(bootstrap()._onAuthSuccess(bed.session(u"new@example.com"_s)));

    EXPECT_EQ(bootstrap().screen(), u"shell"_s);
    ASSERT_NE(bootstrap().shell(), nullptr);
    EXPECT_EQ(bootstrap().shell()->email(), u"new@example.com"_s);
    EXPECT_EQ(bed.storedSession(), bed.session(u"new@example.com"_s));
    EXPECT_TRUE(bed.clientLog().contains(u"session persisted after auth"_s));
}

TEST_F(BootstrapTest, ASessionThatCannotBeStoredStillOpensTheShell) {
    loadThroughMinimum(bed, bootstrap());
    // A file where the per-user state directory belongs: nothing can be written there.
    const QString userState = u"C:\\Users\\ann\\AppData\\Roaming\\Vantrel\\state"_s;
    // Replaces the state directory with a plain file, so writing the session fails.
    QDir(bed.drive.native(userState)).removeRecursively();
    bed.drive.writeFile(userState, "in the way");

    test::await(bootstrap()._onAuthSuccess(bed.session()));

    EXPECT_EQ(bootstrap().screen(), u"shell"_s);
    // The shell's own start-up requests log beside it, so the line is looked for by its head.
    const QStringList failures = bed.clientLog().filter(QRegularExpression(u"^session persist failed after auth: "_s));
    ASSERT_EQ(failures.size(), 1) << bed.clientLog().join(u'\n').toStdString();
    EXPECT_TRUE(failures.first().contains(u" stack="_s));
}

TEST_F(BootstrapTest, ContinuingAtTheGateOpensOneShell) {
    bed.storeSession();
    loadThroughMinimum(bed, bootstrap());
    ASSERT_EQ(bootstrap().screen(), u"gate"_s);
    QSignalSpy screens(&bootstrap(), &AppBootstrapState::screenChanged);

    // A second continue must not open a second shell. The shell pointer and the single screen
    // change prove this.
    bootstrap().gate()->_continue();
    RootShellState *shell = bootstrap().shell();
    bootstrap().gate()->_continue();

    EXPECT_EQ(bootstrap().screen(), u"shell"_s);
    EXPECT_EQ(screens.count(), 1);
    EXPECT_EQ(bootstrap().shell(), shell);
    EXPECT_TRUE(bootstrap().gate()->continued());
}

TEST_F(BootstrapTest, SignOutLeadsToSignInAndLeavesTheTunnelAlone) {
    struct Case {
        const char *from;
        std::function<QCoro::Task<>(AppBootstrapState &)> signOut;
    };
    const Case cases[] = {
        {"the gate", [](AppBootstrapState &bootstrap) { return bootstrap.gate()->_switchAccount(); }},
        {"the shell",
         [](AppBootstrapState &bootstrap) {
             // The shell row continues past the gate first, so the logout happens from the shell.
             bootstrap.gate()->_continue();
             return bootstrap._logout();
         }},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.from);
        ScreenTestBed bed;
        bed.storeSession();
        // A managed config on disk, which sign-out is expected to delete while the tunnel stays
        // connected.
        bed.drive.writeFile(ScreenTestBed::kManagedConfig, "[Interface]\n");
        bed.backend->connected = true;
        CorlixAppState app(bed.environment());
        loadThroughMinimum(bed, *app.bootstrap());
        ASSERT_EQ(app.bootstrap()->screen(), u"gate"_s);
        // A QPointer goes null if the shell object is deleted, so the check below is safe even
        // after sign-out.
        QPointer<RootShellState> shell;

        test::await(row.signOut(*app.bootstrap()));
        // The gate row never opens a shell, so it takes the branch that checks the gate.
        if (app.bootstrap()->shell()) shell = app.bootstrap()->shell();

        EXPECT_EQ(app.bootstrap()->screen(), u"auth"_s);
        EXPECT_EQ(bed.storedSession(), std::nullopt);
        EXPECT_FALSE(bed.exists(ScreenTestBed::kManagedConfig));
        EXPECT_EQ(bed.backend->disconnects, 0) << "a running tunnel stays up";
        EXPECT_TRUE(bed.backend->connected);
        if (shell) {
            EXPECT_FALSE(shell->context().alive()) << "the shell left the screen";
        } else {
            EXPECT_FALSE(app.bootstrap()->gate()->busy()) << "the gate is free again";
        }
    }
}

// The shell's last toasts ("session expired" before a forced sign-out) go with the user to
// the sign-in screen and are seen there for their full time, in order.
TEST_F(BootstrapTest, ToastsRaisedAsTheShellSignsOutAreSeenOnTheSignInScreen) {
    bed.storeSession();
    loadThroughMinimum(bed, bootstrap());
    bootstrap().gate()->_continue();
    ToastQueue *shellToasts = bootstrap().shell()->toasts();
    const QString expired = u"Сессия истекла. Войди снова."_s;
    const QString next = u"Режим соцсетей применён."_s;
    // Two toasts are queued on the shell, and three seconds of the first one's time pass there
    // before sign-out.
    shellToasts->show(expired);
    shellToasts->show(next);
    bed.clock->advance(3s);  // three of its four seconds on the shell

    test::await(bootstrap()._logout());

    ASSERT_EQ(bootstrap().screen(), u"auth"_s);
    ToastQueue *signIn = bootstrap().auth()->toasts();
    // On the sign-in screen the first toast starts over with its full kShownFor, and the second
    // one follows only after that.
    EXPECT_EQ(signIn->text(), expired);
    bed.clock->advance(ToastQueue::kShownFor - 1ms);
    EXPECT_EQ(signIn->text(), expired) << "its full time on the new screen";
    bed.clock->advance(1ms);
    EXPECT_EQ(signIn->text(), next);
    bed.clock->advance(ToastQueue::kShownFor);
    EXPECT_TRUE(signIn->text().isEmpty());
    EXPECT_TRUE(shellToasts->text().isEmpty()) << "nothing left behind on the shell";
}

// Only a start by the system with "connect on start" on passes the gate with the stored
// account; its shell then runs the VPN button's connect. By hand, or with the row off, the
// gate shows as ever and nothing connects.
TEST(BootstrapConnectOnStart, OnlyASystemStartWithTheRowOnPassesTheGateAndConnects) {
    struct Case {
        const char *name;
        bool bySystem;
        QByteArray prefs;
        QString screen;
    };
    const Case cases[] = {
        {"started by the system, row on", true, R"({"connectOnStart":true})", u"shell"_s},
        {"started by hand, row on", false, R"({"connectOnStart":true})", u"gate"_s},
        {"started by the system, row off", true, R"({"connectOnStart":false})", u"gate"_s},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        ScreenTestBed bed;
        bed.storeSession();
        bed.drive.writeFile(ScreenTestBed::kPrefs, row.prefs);
        AppEnvironment environment = bed.environment();
        // A new runner link replaces the bed's, so this row can set whether the start came from
        // the system.
        environment.runner = std::make_shared<RunnerLink>();
        environment.runner->startedBySystem = row.bySystem;
        CorlixAppState app(environment);

        loadThroughMinimum(bed, *app.bootstrap());

        EXPECT_EQ(app.bootstrap()->screen(), row.screen);
        EXPECT_TRUE(bed.clientLog().contains(u"bootstrap ready screen="_s + row.screen));
        if (row.screen == u"shell"_s) {
            // The shell's connect runs after the shell opens, so the test waits for its log line.
            ASSERT_TRUE(QTest::qWaitFor([&] { return bed.clientLog().contains(u"connect on start invoking connect"_s); }));
            EXPECT_TRUE(bed.clientLog().contains(u"toggle requested vpnEnabled=false busy=false cooldown=false"_s));
        } else {
            // Without a shell nothing can connect until the user continues.
            EXPECT_EQ(app.bootstrap()->shell(), nullptr);
            EXPECT_EQ(bed.clientLog().filter(u"connect on start"_s), QStringList());
            EXPECT_EQ(bed.backend->connects, 0);
        }
        // This log line appears only for a system start with the row on.
        EXPECT_EQ(bed.clientLog().contains(u"bootstrap started by system connectOnStart=true"_s), row.bySystem && row.screen == u"shell"_s);
    }
}

TEST(CorlixApp, ThemeModeIsDarkOnlyForExactlyDark) {
    struct Case {
        const char *stored;
        QString expected;
    };
    // "dark" and " dark " give dark, since surrounding spaces are ignored. "Dark" gives light
    // because the match is case-sensitive. Unknown values or a missing key give light.
    const Case cases[] = {
        {R"({"themeMode":"dark"})", u"dark"_s},
        {R"({"themeMode":"Dark"})", u"light"_s},
        {R"({"themeMode":" dark "})", u"dark"_s},
        {R"({"themeMode":"night"})", u"light"_s},
        {R"({})", u"light"_s},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.stored);
        ScreenTestBed bed;
        bed.drive.writeFile(ScreenTestBed::kPrefs, row.stored);
        CorlixAppState app(bed.environment());
        // Sets the opposite of the expected mode, so the load below must override it with the
        // stored value.
        app._setThemeMode(u"dark"_s == row.expected ? u"light"_s : u"dark"_s);  // the stored value must win over this
        // Waits until the asynchronous write has changed the file, then puts the stored value back
        // before loading.
        ASSERT_TRUE(QTest::qWaitFor([&] { return bed.drive.readFile(ScreenTestBed::kPrefs) != row.stored; }));
        bed.drive.writeFile(ScreenTestBed::kPrefs, row.stored);

        test::await(app._loadPrefs());

        EXPECT_EQ(app.themeMode(), row.expected);
        EXPECT_EQ(app.dark(), row.expected == u"dark"_s);
    }
}

TEST(CorlixApp, ChangingTheThemeWritesOnlyThemeMode) {
    ScreenTestBed bed;
    bed.drive.writeFile(ScreenTestBed::kPrefs, R"({"serverId":"nl-ams-2","custom":[1,2]})");
    CorlixAppState app(bed.environment());
    QSignalSpy changes(&app, &CorlixAppState::themeModeChanged);

    // Only the theme changes. The signal fires at once while the file is written later, and that
    // write keeps the unknown keys and appends themeMode at the end.
    app._setThemeMode(u"dark"_s);

    EXPECT_TRUE(app.dark());
    EXPECT_EQ(changes.count(), 1) << "the screen follows at once";
    ASSERT_TRUE(QTest::qWaitFor([&] { return bed.drive.readFile(ScreenTestBed::kPrefs).contains("themeMode"); }));
    EXPECT_EQ(bed.drive.readFile(ScreenTestBed::kPrefs), R"({"serverId":"nl-ams-2","custom":[1,2],"themeMode":"dark"})");
}

}  // namespace
}  // namespace vantrel
