// The VPN button's orchestration against test doubles at its seams: which servers are tried
// in which order, what each failure leads to, the route events of every attempt, the busy
// state with its toasts and cool-down, the exception guard and a pending action resumed
// after a restart.

#include "tests/unit/connection/connection_test_bed.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test::ConnectionBed;

// Builds a probe result that failed with the given HTTP status, and puts "http_" plus that status
// in its last field. With 403 that field reads "http_403", and the first test expects the route
// event's error code to read "youtube_http_403".
PostConnectProbeResult rejected(int status) {
    return {false, u"https://probe-2/generate_204"_s, status, 30, u"http_"_s + QString::number(status)};
}

// nl-ams-1 fails to connect and nl-ams-2 connects but fails its probe, so gb-lon-1 is the third
// candidate and the first one to carry traffic.
TEST(VpnToggleTest, FallsBackUntilAServerCarriesTrafficAndKeepsTheUsersChoice) {
    ConnectionBed bed;
    bed.choose(u"nl-ams-1"_s);
    QSignalSpy choiceChanges(&bed.catalogue, &CatalogueState::prefsChanged);
    bed.script->connecting[u"nl-ams-1"_s] = VpnBackendResult::failure(u"Узел не ответил."_s);
    bed.script->probing[u"nl-ams-2"_s] = rejected(403);
    bed.press();

    // The full tunnel that failed is stopped before the next configuration is fetched: it
    // would carry that request into a tunnel that does not answer.
    EXPECT_EQ(bed.script->journal,
              (QStringList{u"provision nl-ams-1"_s, u"connect nl-ams-1"_s, u"disconnect"_s, u"provision nl-ams-2"_s, u"connect nl-ams-2"_s,
                           u"probe nl-ams-2"_s, u"disconnect"_s, u"provision gb-lon-1"_s, u"connect gb-lon-1"_s, u"probe gb-lon-1"_s}));
    // The stages show that a failed connect ends that attempt's events at "connect". A connect
    // that succeeds goes on to "connected" and "post_connect_probe", even when the probe then
    // rejects the server.
    EXPECT_EQ(bed.stages(),
              (QStringList{u"nl-ams-1 config_fetch"_s, u"nl-ams-1 connect"_s, u"nl-ams-2 config_fetch"_s, u"nl-ams-2 connect"_s,
                           u"nl-ams-2 connected"_s, u"nl-ams-2 post_connect_probe"_s, u"gb-lon-1 config_fetch"_s, u"gb-lon-1 connect"_s,
                           u"gb-lon-1 connected"_s, u"gb-lon-1 post_connect_probe"_s}));
    // Gives the attempt number of each event, in order. nl-ams-1 logs two events (config_fetch and
    // connect), and each of the two later servers logs four. Index 1 is therefore the failed
    // connect and index 5 is the rejected probe, which are checked below.
    const QList<int> attempts{1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
    // Every event of every attempt must carry the same candidate count (3) and the manual-choice
    // flag, whichever server it belongs to.
    for (qsizetype i = 0; i < bed.script->events.size(); ++i) {
        const RouteEvent &event = bed.script->events.at(i).second;
        SCOPED_TRACE(event.stage.toStdString());
        EXPECT_EQ(event.details["attempt"], attempts.at(i));
        EXPECT_EQ(event.details["candidates"], 3);
        EXPECT_EQ(event.details["autoMode"], false);
    }
    const RouteEvent &failedConnect = bed.script->events.at(1).second;
    EXPECT_EQ(failedConnect.errorCode, u"connect_failed"_s);
    EXPECT_EQ(failedConnect.message, u"Узел не ответил."_s);
    const RouteEvent &rejectedProbe = bed.script->events.at(5).second;
    EXPECT_EQ(rejectedProbe.errorCode, u"youtube_http_403"_s);
    EXPECT_EQ(rejectedProbe.details["statusCode"], 403);

    // The VPN ends up on through gb-lon-1, yet the toast here has no server name. Compare the
    // automatic choice below, where the toast names the server.
    EXPECT_TRUE(bed.connection.isVpnEnabled());
    EXPECT_EQ(bed.catalogue.selectedServerId(), u"nl-ams-1"_s) << "the choice is the user's, not the server used";
    EXPECT_EQ(choiceChanges.count(), 0) << "nothing new to save";
    EXPECT_EQ(bed.toasts, QStringList{u"VPN включён."_s});
    EXPECT_FALSE(bed.connection.vpnBusy());
    // The cool-down follows a successful connect. The failure cases further down expect no
    // cool-down.
    EXPECT_TRUE(bed.connection.vpnTapCooldown());
    EXPECT_TRUE(bed.bed.clientLog().contains(u"post connect probe rejected server=nl-ams-2; disconnecting before next candidate"_s));
    EXPECT_TRUE(bed.bed.clientLog().contains(u"connect not confirmed server=nl-ams-1; stopping the full tunnel before next candidate"_s));
}

// Social-only routing leaves the service reachable around a tunnel that failed: the next
// attempt replaces it as before.
TEST(VpnToggleTest, ASocialOnlyTunnelThatFailedIsLeftForTheNextAttempt) {
    ConnectionBed bed;
    bed.choose(u"nl-ams-1"_s);
    bed.routing.setSocialOnlyEnabled(true);
    bed.script->connecting[u"nl-ams-1"_s] = VpnBackendResult::failure(u"Узел не ответил."_s);
    bed.press();
    EXPECT_EQ(bed.script->journal,
              (QStringList{u"provision nl-ams-1"_s, u"connect nl-ams-1"_s, u"provision nl-ams-2"_s, u"connect nl-ams-2"_s}));
}

// The toast and the tray name the server reached, never the automatic entry.
TEST(VpnToggleTest, AnAutomaticChoiceStaysAutomaticAndEachConnectNamesItsServer) {
    ConnectionBed bed;
    // A fresh bed starts with the automatic entry selected, and this test relies on that.
    ASSERT_TRUE(bed.catalogue.selectedServer().autoMode);
    std::optional<VpnStateReport> tray;
    // Keeps only the latest report, so after each press it holds the phase the tray was last told.
    bed.runner->vpnState.setListener([&](const VpnStateReport &report) { tray = report; });
    // Two rounds, each one a connect followed by a disconnect. The second round makes nl-ams-1
    // fail, which shows that the reached server is named, not the first candidate.
    for (const QString &first : {u"nl-ams-1"_s, u"nl-ams-2"_s}) {
        SCOPED_TRACE(first.toStdString());
        // Clearing the events limits the checks below to this round's attempts.
        bed.script->events.clear();
        // The first time nl-ams-1 carries the tunnel; the second time it is down and nl-ams-2 does.
        if (first == u"nl-ams-2"_s) bed.script->connecting[u"nl-ams-1"_s] = VpnBackendResult::failure(u"Узел не ответил."_s);
        bed.press();
        ASSERT_TRUE(bed.connection.isVpnEnabled());
        const QString reached = first == u"nl-ams-1"_s ? u"Netherlands #1"_s : u"Netherlands #2"_s;
        EXPECT_EQ(bed.toasts.last(), u"VPN включён через "_s + reached + u"."_s);
        ASSERT_TRUE(tray);
        EXPECT_EQ(tray->phase, VpnPhase::On);
        EXPECT_EQ(tray->serverTitle, reached);
        EXPECT_TRUE(bed.catalogue.selectedServer().autoMode);
        EXPECT_EQ(bed.catalogue.selectedServerId(), u"auto"_s);
        for (const auto &[server, event] : bed.script->events) {
            SCOPED_TRACE(server.toStdString() + " " + event.stage.toStdString());
            EXPECT_EQ(event.details["autoMode"], true);
            EXPECT_EQ(event.details["candidates"], 3) << "ranked anew each time";
        }
        // Both presses wait out the cool-down first, or the press would only raise the "just
        // switched" toast instead of acting.
        bed.bed.clock->advance(ConnectionState::kTapCooldown);
        bed.press();  // off again
        ASSERT_FALSE(bed.connection.isVpnEnabled());
        bed.bed.clock->advance(ConnectionState::kTapCooldown);
    }
    // A tunnel this shell did not bring up: which server it reaches is unknown.
    bed.script->up = bed.script->connected = true;
    test::await(bed.connection._syncVpnStatus());
    // The expected report has phase On, an empty title and no value in its third field.
    EXPECT_EQ(tray, (VpnStateReport{VpnPhase::On, QString(), std::nullopt}));
}

// Each row makes gb-lon-1, the last candidate, fail in its own way. Only that last failure's toast
// may be shown.
TEST(VpnToggleTest, EveryWayTheLastCandidateFailsEndsWithItsOwnToast) {
    struct Case {
        const char *name;
        std::function<void(test::ConnectionScript &)> script;
        QString toast;
        QStringList stages;
    };
    // A failed provisioning with a reason code and no assigned server. It also empties the two
    // earlier candidates.
    const ProvisionedConfigResult noConfig{false, u"config_unavailable"_s, std::nullopt};
    const Case cases[] = {
        {"no configuration",
         [&](auto &s) { s.provisioning[u"gb-lon-1"_s] = noConfig; },
         u"Не удалось получить VPN-конфиг."_s,
         {u"config_fetch"_s}},
        {"backend refused with a message",
         [](auto &s) { s.connecting[u"gb-lon-1"_s] = VpnBackendResult::failure(u"Служба занята."_s); },
         u"Служба занята."_s,
         {u"config_fetch"_s, u"connect"_s}},
        {"backend refused silently",
         [](auto &s) {
             // Neither success nor a message, so the toast has to fall back to a generic text.
             s.connecting[u"gb-lon-1"_s] = VpnBackendResult{false, std::nullopt};
         },
         u"Не удалось подключить VPN."_s,
         {u"config_fetch"_s, u"connect"_s}},
        {"tunnel not confirmed",
         [](auto &s) { s.confirmAfterConnect = false; },
         u"VPN запустился, но статус не подтвердился."_s,
         {u"config_fetch"_s, u"connect"_s, u"handshake"_s}},
        {"probe rejected",
         [](auto &s) { s.probing[u"gb-lon-1"_s] = rejected(500); },
         u"VPN включился, но YouTube не работает. Подключение остановлено."_s,
         {u"config_fetch"_s, u"connect"_s, u"connected"_s, u"post_connect_probe"_s}},
    };
    // Each row gets a fresh bed, so no script setting or toast carries over from the row before.
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        ConnectionBed bed;
        // The two servers before it have no configuration, so gb-lon-1, the last, has the last word.
        bed.script->provisioning[u"nl-ams-1"_s] = noConfig;
        bed.script->provisioning[u"nl-ams-2"_s] = noConfig;
        row.script(*bed.script);
        bed.press();
        // Only gb-lon-1's stages are collected, because the two servers before it each log a
        // config_fetch of their own.
        QStringList lastStages;
        for (const auto &[server, event] : bed.script->events) {
            if (server == u"gb-lon-1"_s) lastStages << event.stage;
        }
        EXPECT_EQ(lastStages, row.stages);
        EXPECT_EQ(bed.toasts, QStringList{row.toast});
        EXPECT_FALSE(bed.script->up) << "no tunnel is left running that the screen does not show";
        EXPECT_FALSE(bed.connection.isVpnEnabled());
        EXPECT_FALSE(bed.connection.vpnBusy());
        // A connect that ends in failure leaves no cool-down, unlike a successful one.
        EXPECT_FALSE(bed.connection.vpnTapCooldown());
    }
}

// The exception comes from the first candidate's connect. The journal shows that nl-ams-2 and
// gb-lon-1 are never tried.
TEST(VpnToggleTest, AnExceptionEndsTheWholeConnect) {
    ConnectionBed bed;
    bed.script->duringConnect = [] { throw std::runtime_error("service pipe broken"); };
    bed.press();

    EXPECT_EQ(bed.script->journal, (QStringList{u"provision nl-ams-1"_s, u"connect nl-ams-1"_s}));
    EXPECT_EQ(bed.toasts, QStringList{u"Ошибка VPN: service pipe broken"_s});
    EXPECT_FALSE(bed.connection.vpnBusy());
    // The busy flag and its label are both cleared on the exception path as well.
    EXPECT_TRUE(bed.connection.vpnBusyLabel().isEmpty());
    EXPECT_FALSE(bed.connection.vpnTapCooldown());
    const QStringList log = bed.bed.clientLog();
    // Only the head of the line is checked, since the stack text after "stack=" varies.
    EXPECT_TRUE(std::any_of(log.cbegin(), log.cend(),
                            [](const QString &line) { return line.startsWith(u"toggle exception=service pipe broken stack="_s); }));
}

TEST(VpnToggleTest, APressWhileBusyOrCoolingDownOnlyTellsWhy) {
    ConnectionBed bed;
    // Provisioning sleeps 100 ms on the manual clock, so the first toggle stays suspended until
    // the test advances the clock.
    bed.script->provisioningTakes = 100ms;
    bool firstDone = false;
    // Runs the toggle in its own coroutine and flags when it has completed, so the test can press
    // again while it is still running.
    const auto first = [&]() -> QCoro::Task<> {
        co_await bed.connection._toggleVpnReal();
        firstDone = true;
    };
    // Busy must already be set when the coroutine first suspends, or the second press below would
    // start a second connect.
    QCoro::Task<> running = first();
    ASSERT_TRUE(bed.connection.vpnBusy()) << "raised before the first wait";
    // A pending sleep on the clock means provisioning has begun and is waiting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bed.bed.clock->pendingCount() > 0; }));  // provisioning runs
    EXPECT_EQ(bed.connection.vpnBusyLabel(), u"Получаем конфиг..."_s);
    // A press while busy only shows a toast. The journal still holds just the first provisioning.
    bed.press();
    EXPECT_EQ(bed.toasts, QStringList{u"Vantrel уже запускает подключение. Подожди пару секунд."_s});
    EXPECT_EQ(bed.script->journal, QStringList{u"provision nl-ams-1"_s});

    // Advancing exactly the 100 ms of provisioning lets the rest of the connect finish, since its
    // other steps take no time.
    bed.bed.clock->advance(100ms);
    test::await(std::move(running));
    ASSERT_TRUE(firstDone);
    EXPECT_EQ(bed.toasts.last(), u"VPN включён через Netherlands #1."_s);
    EXPECT_TRUE(bed.connection.vpnBusyOrCoolingDown());
    EXPECT_EQ(bed.connection.vpnStatusDetail(),
              u"VPN только что включился. Кнопка разблокируется через секунду, чтобы избежать случайного двойного нажатия."_s);

    // After 1999 ms a press is still refused with the "just switched" toast, and no disconnect
    // runs. One more ms ends the cool-down.
    bed.bed.clock->advance(1999ms);
    bed.press();
    EXPECT_EQ(bed.toasts.last(), u"VPN только что переключился. Дай ему секунду спокойно зафиксироваться."_s);
    EXPECT_EQ(bed.script->journal.count(u"disconnect"_s), 0);

    bed.bed.clock->advance(1ms);
    EXPECT_FALSE(bed.connection.vpnBusyOrCoolingDown());
    EXPECT_TRUE(bed.connection.vpnStatusDetail().isEmpty());
    bed.press();
    EXPECT_EQ(bed.script->journal.last(), u"disconnect"_s);
    EXPECT_EQ(bed.toasts.last(), u"VPN выключен."_s);
    EXPECT_FALSE(bed.connection.isVpnEnabled());
    // Turning the VPN off records exactly one free-session cancel in the script.
    EXPECT_EQ(bed.script->freeSessionCancels, 1);
    // A disconnect starts a cool-down just as a connect does.
    EXPECT_TRUE(bed.connection.vpnTapCooldown());
}

// While the backend waits for a candidate's handshake, the detail names the candidate and,
// past 5 s, says that it is silent and what comes next; the next candidate's label is the
// button's own.
TEST(VpnToggleTest, TheHandshakeWaitNamesTheServerAndSaysWhenItIsSilent) {
    ConnectionBed bed;
    bed.choose(u"nl-ams-1"_s);
    // The script's handshake waits are 0, 4, 5 and 9 s, so the test can see the detail before and
    // after the 5 s mark.
    bed.script->handshakeWaits = {0s, 4s, 5s, 9s};
    bed.script->connecting[u"nl-ams-1"_s] = VpnBackendResult::failure(u"не подтвердилось"_s);
    bed.script->connecting[u"nl-ams-2"_s] = VpnBackendResult::failure(u"не подтвердилось"_s);
    QStringList details;
    // Records the status detail on every control change, but skips repeats, so the list holds each
    // distinct text once, in order of appearance.
    QObject::connect(&bed.connection, &ConnectionState::controlChanged, [&] {
        if (details.isEmpty() || details.last() != bed.connection.vpnStatusDetail()) details << bed.connection.vpnStatusDetail();
    });
    bed.press();
    // Looks a server up in the catalogue by id and returns its public title, or an empty string
    // when no server has that id.
    const auto titleOf = [&](const QString &id) {
        for (const ServerLocation &server : bed.catalogue.servers()) {
            if (server.id == id) return vantrelPublicServerTitle(server);
        }
        return QString();
    };
    const QString first = titleOf(u"nl-ams-1"_s);
    const QString last = titleOf(u"gb-lon-1"_s);
    // Starting at the launch text, the next three distinct details are the launch text, the wait
    // for nl-ams-1 and the silent notice that promises another server.
    EXPECT_EQ(details.mid(details.indexOf(u"Запускаем VPN и проверяем подключение."_s), 3),
              (QStringList{u"Запускаем VPN и проверяем подключение."_s, u"Соединяемся с "_s + first + u" и ждём ответа."_s,
                           first + u" пока не отвечает. Подождём ещё несколько секунд, потом попробуем другой сервер."_s}));
    // The next candidate's fallback text is unchanged.
    EXPECT_EQ(details.filter(u" не ответил. Vantrel автоматически пробует следующий доступный вариант."_s).size(), 2);
    // For gb-lon-1 the silent notice leaves out "then we will try another server", since no
    // candidate remains after it.
    EXPECT_TRUE(details.contains(last + u" пока не отвечает. Подождём ещё несколько секунд."_s));
}

// With social-only routing the journal has no probe entry and the stages stop at "connected".
TEST(VpnToggleTest, SocialOnlyRoutingSkipsTheProbe) {
    ConnectionBed bed;
    bed.routing.setSocialOnlyEnabled(true);
    bed.press();
    EXPECT_EQ(bed.script->journal, (QStringList{u"provision nl-ams-1"_s, u"connect nl-ams-1"_s}));
    EXPECT_EQ(bed.stages(), (QStringList{u"nl-ams-1 config_fetch"_s, u"nl-ams-1 connect"_s, u"nl-ams-1 connected"_s}));
    EXPECT_TRUE(bed.connection.isVpnEnabled());
}

// Provisioning for nl-ams-1 hands back de-fra-7. From then on every event, the probe and the toast
// use the assigned server.
TEST(VpnToggleTest, TheServerProvisioningAssignsCarriesTheAttempt) {
    ConnectionBed bed;
    ServerLocation assigned;
    assigned.id = u"de-fra-7"_s;
    assigned.title = u"Frankfurt #7"_s;
    bed.script->provisioning[u"nl-ams-1"_s] = {true, std::nullopt, assigned};
    bed.press();
    EXPECT_EQ(bed.stages(),
              (QStringList{u"de-fra-7 config_fetch"_s, u"de-fra-7 connect"_s, u"de-fra-7 connected"_s, u"de-fra-7 post_connect_probe"_s}));
    // The third journal entry comes after provisioning and connect, so the probe targets the
    // assigned server.
    EXPECT_EQ(bed.script->journal.at(2), u"probe de-fra-7"_s);
    EXPECT_EQ(bed.toasts, QStringList{u"VPN включён через Frankfurt #7."_s});
    EXPECT_TRUE(bed.bed.clientLog().contains(u"toggle connect backend reassigned server nl-ams-1 -> de-fra-7"_s));
}

// Each row stores an action, sets whether the process is elevated and whether the tunnel is
// already up, and then resumes.
TEST(VpnToggleTest, APendingActionIsCarriedOutHalfASecondAfterAnElevatedStart) {
    struct Case {
        const char *name;
        QByteArray stored;
        bool elevated;
        bool tunnelUp;
        bool stillStored;
        QString lastStep;  // empty: nothing ran
    };
    const Case cases[] = {
        {"connect", "connect", true, false, false, u"probe nl-ams-1"_s},
        {"connect without elevation waits", "connect", false, false, true, {}},
        {"connect already satisfied", "connect", true, true, false, {}},
        {"disconnect", "disconnect", true, true, false, u"disconnect"_s},
        {"disconnect already satisfied", "disconnect", true, false, false, {}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        ConnectionBed bed;
        // The pending action is the raw file content, read when the resume runs.
        bed.bed.drive.writeFile(test::ScreenTestBed::kPendingAction, row.stored);
        bed.script->elevated = row.elevated;
        // The shell's own first reading of the tunnel has not answered yet: the resume reads it.
        bed.script->up = bed.script->connected = row.tunnelUp;
        bool done = false;
        const auto resume = [&]() -> QCoro::Task<> {
            co_await bed.connection._resumePendingVpnActionIfNeeded();
            done = true;
        };
        QCoro::Task<> resuming = resume();
        // A resume without elevation finishes without sleeping. An elevated one stops on the clock
        // for its half second.
        ASSERT_TRUE(QTest::qWaitFor([&] { return done || bed.bed.clock->pendingCount() > 0; }));
        EXPECT_EQ(bed.bed.clock->pendingCount() > 0, row.elevated) << "the half second is only waited when elevated";
        // Nothing may run at 499 ms, and the remaining 1 ms releases the action.
        bed.bed.clock->advance(499ms);
        EXPECT_TRUE(bed.script->journal.isEmpty());
        bed.bed.clock->advance(1ms);
        test::await(std::move(resuming));
        // On an empty journal, value() with index -1 gives an empty string, which matches the rows
        // where nothing ran.
        EXPECT_EQ(bed.script->journal.value(bed.script->journal.size() - 1), row.lastStep);
        // Counts as still stored only if the file exists and is not empty.
        EXPECT_EQ(
            bed.bed.exists(test::ScreenTestBed::kPendingAction) && !bed.bed.drive.readFile(test::ScreenTestBed::kPendingAction).isEmpty(),
            row.stillStored);
    }
}

// The tray hears nothing before the first read of the tunnel, then every phase of a connect
// and of a disconnect, with the chosen server's public title while the VPN is not off.
TEST(VpnToggleTest, TheTrayHearsEachPhaseOfAConnectAndADisconnect) {
    // Collects each report as its phase name and server title, so the full order of phases can be
    // compared at the end.
    test::ConnectionBed bed;
    QStringList told;
    bed.runner->vpnState.setListener(
        [&](const VpnStateReport &report) { told << vpnPhaseName(report.phase) + u" "_s + report.serverTitle; });
    bed.choose(u"nl-ams-1"_s);
    // Choosing a server tells the tray nothing. The first report comes from reading the tunnel.
    EXPECT_TRUE(told.isEmpty());
    test::await(bed.connection._syncVpnStatus());
    const QString title = vantrelPublicServerTitle(bed.catalogue.selectedServer());
    bed.press();
    // Waits out the cool-down so the second press disconnects.
    bed.bed.clock->advance(ConnectionState::kTapCooldown);
    bed.press();
    EXPECT_EQ(told, (QStringList{u"off "_s, u"connecting "_s + title, u"on "_s + title, u"disconnecting "_s + title, u"off "_s}));
}

}  // namespace
}  // namespace vantrel
