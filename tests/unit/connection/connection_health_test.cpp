// The health monitor over a connected tunnel, against the connection's test doubles: what it
// does with each verdict of the service, how the connection mends a dead tunnel (the same
// server first, then the others with their kept configurations, the tunnel taken down only
// to fetch a missing one), when it gives up, how a press stops it, and what the user is
// told. A healthy tunnel, idle or not, is never touched.

#include "app/connection/connection_health.h"
#include "tests/unit/connection/connection_test_bed.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Builds one reading from the service: the verdict, the handshake age in seconds (30 unless given,
// none when it is unknown), the seconds received traffic has stalled and the count of network
// changes. The two middle fields are fixed, so readings differ only in what a test passes.
TunnelHealth reading(TunnelVerdict verdict, std::optional<qint64> handshakeAge = 30, qint64 stalled = 0, quint64 networkChanges = 0) {
    return {verdict, handshakeAge, stalled, 5000, 9000, networkChanges};
}

// A fresh handshake, nothing stalled and no network change: every round that reads it leaves the
// tunnel alone.
const TunnelHealth kHealthy = reading(TunnelVerdict::Healthy);
// Suspect after 6 stalled seconds: the monitor answers it with a probe of the current server.
const TunnelHealth kSuspect = reading(TunnelVerdict::Suspect, 40, 6);
// Dead with a 200-second handshake and 21 stalled seconds; these two numbers come back as
// handshakeAgeSeconds and rxStalledSeconds in the health_lost event.
const TunnelHealth kDead = reading(TunnelVerdict::Dead, 200, 21);

// A probe that fails with no status code after 6000 ms. A server with no probing entry gets the
// bed's passing answer (204).
const PostConnectProbeResult kProbeTimedOut{false, u"https://probe/generate_204"_s, std::nullopt, 6000, u"timed out"_s};

// Connected through nl-ams-1, the cool-down over, the monitor watching; what the connect
// itself did is forgotten.
struct HealthBed : test::ConnectionBed {
    // The order matters: connect first, then pass kTapCooldown so the monitor's rounds judge, then
    // clear the journal, events and toasts so only the monitor's work is left. The signals are
    // connected last so that nothing from the connect is recorded.
    HealthBed() {
        choose(u"nl-ams-1"_s);
        press();
        bed.clock->advance(ConnectionState::kTapCooldown);
        script->journal.clear();
        script->events.clear();
        toasts.clear();
        QObject::connect(&connection, &ConnectionState::vpnNotice, [this](const QString &text) { notices << text; });
        // Records "headline | button label" for each screen shown while reconnecting, so a test
        // can check what the mending looks like.
        QObject::connect(&connection, &ConnectionState::screenChanged, [this] {
            if (connection.reconnecting()) mendingScreens << connection.statusHeadline() + u" | "_s + connection.buttonLabel();
        });
        // Keeps the largest number of route events already handed to reportRouteEvent at any
        // control change during the mending. Zero means every event of the mending went out only
        // after it ended.
        QObject::connect(&connection, &ConnectionState::controlChanged, [this] {
            if (connection.reconnecting()) sentWhileMending = std::max(sentWhileMending, script->events.size());
        });
    }
    // Lets the monitor's next round come.
    void round() { bed.clock->advance(ConnectionHealth::kRound); }
    // Looks the id up in the catalogue and returns the public title that the toasts use; an
    // unknown id gives an empty string.
    QString title(const QString &id) const {
        for (const ServerLocation &server : catalogue.servers()) {
            if (server.id == id) return vantrelPublicServerTitle(server);
        }
        return {};
    }

    // Declared after the base bed's members, so the connection it watches already exists when it
    // is built.
    ConnectionHealth monitor{context, connection};
    QStringList notices;
    QStringList mendingScreens;
    qsizetype sentWhileMending = 0;  // the dead tunnel would swallow them
};

TEST(ConnectionHealthTest, AHealthyTunnelIdleOrBusyIsNeverDisturbed) {
    HealthBed bed;
    // Three readings; the last repeats for rounds four and five. An hour-old handshake and an
    // unknown one are both still healthy.
    bed.script->health = {reading(TunnelVerdict::Healthy, 3600), kHealthy, reading(TunnelVerdict::Healthy, std::nullopt)};
    for (int i = 0; i < 5; ++i) bed.round();
    // One health read per round, and never a probe or a connect.
    EXPECT_EQ(bed.script->journal, QStringList(5, u"health"_s));
    EXPECT_TRUE(bed.script->events.isEmpty());
    EXPECT_TRUE(bed.toasts.isEmpty());
    EXPECT_TRUE(bed.connection.isVpnEnabled());

    // Nothing is asked while another operation runs, nor without a tunnel.
    bed.script->journal.clear();
    // Marks the connection busy the way another operation would, for one round.
    bed.connection._setVpnBusyUi(u"..."_s, u"Обновляем режим..."_s);
    bed.round();
    bed.connection._clearVpnBusyUi();
    // A press on a connected tunnel turns it off. The journal is cleared again, so only the two
    // rounds without a tunnel are checked.
    bed.press();  // disconnects
    bed.script->journal.clear();
    bed.round();
    bed.round();
    EXPECT_EQ(bed.script->journal, QStringList());
}

TEST(ConnectionHealthTest, WithoutTheServicesReadingNothingIsDone) {
    HealthBed bed;
    // The only entry repeats, so every round gets no reading. The monitor asks each round but
    // neither probes nor mends.
    bed.script->health = {std::nullopt};
    bed.round();
    bed.round();
    EXPECT_EQ(bed.script->journal, (QStringList{u"health"_s, u"health"_s}));
    EXPECT_TRUE(bed.script->events.isEmpty());
}

TEST(ConnectionHealthTest, ADeadTunnelIsMendedOnTheSameServerThenTheNextWithItsKeptConfiguration) {
    HealthBed bed;
    bed.script->health = {kDead};
    // Only nl-ams-1 fails to connect. nl-ams-2 takes the scripted default and succeeds.
    bed.script->connecting[u"nl-ams-1"_s] = VpnBackendResult::failure(u"VPN запустился, но подключение не подтвердилось."_s);
    // nl-ams-2 alone has a kept configuration, so reaching it needs no provisioning and no
    // disconnect.
    bed.script->kept = {u"nl-ams-2"_s};
    bed.round();

    // The configuration of nl-ams-1 is in place; nl-ams-2's kept one needs no API. The mended
    // tunnel's count of network changes is read at once.
    EXPECT_EQ(bed.script->journal, (QStringList{u"health"_s, u"connect nl-ams-1"_s, u"kept nl-ams-2"_s, u"connect nl-ams-2"_s,
                                                u"probe nl-ams-2"_s, u"health"_s}));
    // The stages run as loss, then the mending round, then for each server tried config_fetch and
    // connect. The server that comes up adds connected, post_connect_probe and reconnected.
    EXPECT_EQ(bed.stages(), (QStringList{u"nl-ams-1 health_lost"_s, u"nl-ams-1 reconnect"_s, u"nl-ams-1 config_fetch"_s,
                                         u"nl-ams-1 connect"_s, u"nl-ams-2 config_fetch"_s, u"nl-ams-2 connect"_s, u"nl-ams-2 connected"_s,
                                         u"nl-ams-2 post_connect_probe"_s, u"nl-ams-2 reconnected"_s}));
    EXPECT_EQ(bed.sentWhileMending, 0);
    const RouteEvent &lost = bed.script->events.first().second;
    EXPECT_EQ(lost.errorCode, u"tunnel_dead"_s);
    // trigger is "watch" because a plain round found the tunnel dead; the verdict and both ages
    // come from kDead.
    EXPECT_EQ(lost.details, (Json{{"trigger", "watch"}, {"verdict", "dead"}, {"handshakeAgeSeconds", 200}, {"rxStalledSeconds", 21}}));
    // Round 1 of the mending, with the three built-in servers as candidates.
    EXPECT_EQ(bed.script->events.at(1).second.details, (Json{{"round", 1}, {"candidates", 3}}));
    // The sixth event is nl-ams-2's connect: the second attempt of round 1, marked as a reconnect.
    const RouteEvent &attempt = bed.script->events.at(5).second;
    EXPECT_EQ(attempt.details["attempt"], 2);
    EXPECT_EQ(attempt.details["reconnect"], true);
    EXPECT_EQ(attempt.details["round"], 1);
    EXPECT_FALSE(bed.script->events.last().second.details.contains("unprotectedMs"));  // the tunnel never went down

    // The loss toast and the restore toast each name the server by its title.
    EXPECT_EQ(bed.toasts, (QStringList{u"Связь с "_s + bed.title(u"nl-ams-1"_s) + u" пропала. Переподключаемся..."_s,
                                       u"Подключение восстановлено через "_s + bed.title(u"nl-ams-2"_s) + u"."_s}));
    // The loss notice names no server; the restore notice matches the restore toast.
    EXPECT_EQ(bed.notices, (QStringList{u"Связь с VPN-сервером пропала. Переподключаемся..."_s,
                                        u"Подключение восстановлено через "_s + bed.title(u"nl-ams-2"_s) + u"."_s}));
    ASSERT_FALSE(bed.mendingScreens.isEmpty());
    EXPECT_EQ(bed.mendingScreens.first(), u"Восстанавливаем подключение... | Отключить VPN"_s);
    EXPECT_TRUE(bed.connection.isVpnEnabled());
    EXPECT_FALSE(bed.connection.reconnecting());
    // The tunnel now runs through the server that answered, not the one the user chose.
    ASSERT_TRUE(bed.connection.tunnelServer());
    EXPECT_EQ(bed.connection.tunnelServer()->id, u"nl-ams-2"_s);
}

TEST(ConnectionHealthTest, WithoutAKeptConfigurationTheTunnelGoesDownOnceToFetchOne) {
    HealthBed bed;
    bed.script->health = {kDead};
    // Both nl-ams-1 and nl-ams-2 fail, and no server has a kept configuration. Each other server
    // is first asked for a kept one; when none is found, the tunnel is taken down and the
    // configuration is provisioned.
    bed.script->connecting[u"nl-ams-1"_s] = VpnBackendResult::failure(u"не подтвердилось"_s);
    bed.script->connecting[u"nl-ams-2"_s] = VpnBackendResult::failure(u"не подтвердилось"_s);
    bed.round();
    // gb-lon-1 is the third candidate and succeeds. Its configuration had to be fetched too, after
    // its own kept lookup failed.
    EXPECT_EQ(bed.script->journal,
              (QStringList{u"health"_s, u"connect nl-ams-1"_s, u"kept nl-ams-2"_s, u"disconnect"_s, u"provision nl-ams-2"_s,
                           u"connect nl-ams-2"_s, u"kept gb-lon-1"_s, u"disconnect"_s, u"provision gb-lon-1"_s, u"connect gb-lon-1"_s,
                           u"health"_s, u"probe gb-lon-1"_s, u"health"_s}));
    EXPECT_TRUE(bed.bed.clientLog().contains(u"health restore takes the tunnel down to fetch a configuration server=nl-ams-2"_s));
    // The tunnel went down to fetch, so the last event carries how long the traffic was
    // unprotected.
    EXPECT_TRUE(bed.script->events.last().second.details.contains("unprotectedMs"));
    ASSERT_TRUE(bed.connection.tunnelServer());
    EXPECT_EQ(bed.connection.tunnelServer()->id, u"gb-lon-1"_s);
}

// Builds n suspect readings; since the script repeats the last one, the tunnel stays suspect for
// every later request as well.
QList<std::optional<TunnelHealth>> suspectFor(int readings) {
    QList<std::optional<TunnelHealth>> health;
    for (int i = 0; i < readings; ++i) health << kSuspect;
    return health;
}

TEST(ConnectionHealthTest, ASuspectTunnelIsJudgedByTheProbe) {
    struct Case {
        const char *name;
        std::optional<PostConnectProbeResult> probe;  // none: it passes
        QList<std::optional<TunnelHealth>> health;
        int rounds;
        QStringList stages;
    };
    const QStringList lost{u"nl-ams-1 health_lost"_s, u"nl-ams-1 reconnect"_s};
    // Round one reads a suspect tunnel, probes it and, when the probe fails, reads again at once.
    // The second reading decides: healthy drops the matter, dead starts the mending, suspect waits
    // for later rounds.
    const std::vector<Case> cases{
        {"the probe passes", std::nullopt, {kSuspect, kHealthy}, 1, {}},
        {"the probe fails but the tunnel answered meanwhile", kProbeTimedOut, {kSuspect, kHealthy}, 1, {}},
        {"the probe fails and the tunnel is dead by then", kProbeTimedOut, {kSuspect, kDead}, 1, lost},
        // WireGuard's own fresh handshake may still mend it: the next rounds wait for the
        // service's verdict without probing again.
        {"the probe fails while the tunnel is only suspect, then it is dead",
         kProbeTimedOut,
         {kSuspect, reading(TunnelVerdict::Suspect, 40, 14), kDead},
         2,
         lost},
        {"the probe fails, the tunnel stays suspect a while, then it is dead",
         kProbeTimedOut,
         {kSuspect, reading(TunnelVerdict::Suspect, 40, 14), reading(TunnelVerdict::Suspect, 40, 16), kDead},
         3,
         lost},
        {"the probe fails, then the tunnel answers", kProbeTimedOut, {kSuspect, reading(TunnelVerdict::Suspect, 40, 14), kHealthy}, 2, {}},
        {"the probe fails and the service never decides", kProbeTimedOut, suspectFor(ConnectionHealth::kRoundsAwaitingVerdict + 2),
         ConnectionHealth::kRoundsAwaitingVerdict + 1, lost},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HealthBed bed;
        bed.script->health = c.health;
        // Only failing probes are scripted. Without an entry the bed answers 204, which passes.
        if (c.probe) bed.script->probing[u"nl-ams-1"_s] = *c.probe;
        QStringList notices;
        // Collects the status detail at each control change; the first one must be the message
        // shown while the connection is being checked.
        QObject::connect(&bed.connection, &ConnectionState::controlChanged, [&] { notices << bed.connection.vpnStatusDetail(); });
        bed.round();
        // Every case starts the same way: one reading, then a single probe of nl-ams-1.
        EXPECT_EQ(bed.script->journal.mid(0, 2), (QStringList{u"health"_s, u"probe nl-ams-1"_s}));
        // Until the last round no event is sent and the probe is not repeated, even though the
        // tunnel keeps reading suspect.
        for (int round = 1; round < c.rounds; ++round) {
            EXPECT_TRUE(bed.script->events.isEmpty());
            EXPECT_EQ(bed.script->journal.count(u"probe nl-ams-1"_s), 1) << "one probe while the service decides";
            bed.round();
        }
        // Only the first stages are compared, because a declared loss goes on into the whole
        // mending.
        EXPECT_EQ(bed.stages().mid(0, c.stages.size()), c.stages);
        if (c.stages.isEmpty()) {
            EXPECT_TRUE(bed.script->events.isEmpty());
        }
        ASSERT_FALSE(notices.isEmpty());
        EXPECT_EQ(notices.first(), u"Сервер не отвечает уже несколько секунд. Проверяем связь..."_s);
        // When the tunnel recovers without mending, the checking message is cleared again.
        if (c.stages.isEmpty()) {
            EXPECT_EQ(bed.connection.vpnStatusDetail(), QString());
        }
    }
}

TEST(ConnectionHealthTest, ANetworkChangeAndAReturnAfterLongAreCheckedAtOnce) {
    HealthBed bed;
    // The count of network changes goes from 0 to 1 between the two readings.
    bed.script->health = {kHealthy, reading(TunnelVerdict::Healthy, 30, 0, 1)};
    bed.round();  // the count as it is when watching starts
    bed.round();
    // The second round finds the tunnel healthy but the count changed, so it probes to confirm;
    // the log records trigger=network_change.
    EXPECT_EQ(bed.script->journal, (QStringList{u"health"_s, u"health"_s, u"probe nl-ams-1"_s}));
    EXPECT_TRUE(bed.bed.clientLog().filter(u"health check confirm trigger=network_change verdict=healthy"_s).size() == 1);

    bed.script->journal.clear();
    bed.script->health = {reading(TunnelVerdict::Healthy, 30, 0, 1)};
    // appResumed reads at once, with no round passing.
    bed.monitor.appResumed();  // a fresh handshake proves the tunnel
    bed.script->health = {reading(TunnelVerdict::Healthy, 900, 0, 1)};
    // A 900-second-old handshake on return is not proof enough, so a probe follows the reading. It
    // passes, and no event is sent.
    bed.monitor.appResumed();
    EXPECT_EQ(bed.script->journal, (QStringList{u"health"_s, u"health"_s, u"probe nl-ams-1"_s}));
    EXPECT_TRUE(bed.script->events.isEmpty());
}

// No HealthBed here: the monitor exists before the connect, so it sees the cool-down.
TEST(ConnectionHealthTest, AChangeDuringTheConnectsCoolDownIsCheckedOnceItEnds) {
    test::ConnectionBed bed;
    ConnectionHealth monitor{bed.context, bed.connection};
    bed.script->health = {kHealthy};  // the count as the tunnel comes up
    bed.choose(u"nl-ams-1"_s);
    bed.press();
    bed.script->health = {reading(TunnelVerdict::Healthy, 30, 0, 1)};
    bed.bed.clock->advance(ConnectionHealth::kRound);  // a round of the cool-down: nothing judged
    bed.bed.clock->advance(ConnectionState::kTapCooldown);
    // The first round after the cool-down compares against the count read during the connect and
    // confirms the change exactly once.
    bed.bed.clock->advance(ConnectionHealth::kRound);
    EXPECT_EQ(bed.bed.clientLog().filter(u"health check confirm trigger=network_change verdict=healthy"_s).size(), 1);
    EXPECT_TRUE(bed.connection.isVpnEnabled());
}

TEST(ConnectionHealthTest, ATunnelTakenDownElsewhereIsShownAsOffAndNotMended) {
    HealthBed bed;
    // The service finds no tunnel and the backend reports it down; the connection shows VPN off
    // and starts no mending.
    bed.script->health = {reading(TunnelVerdict::NoTunnel, std::nullopt)};
    bed.script->connected = false;
    bed.round();
    EXPECT_FALSE(bed.connection.isVpnEnabled());
    EXPECT_TRUE(bed.script->events.isEmpty());
}

TEST(ConnectionHealthTest, NothingToReconnectToGivesUpAfterTwoRoundsAndTakesTheTunnelDown) {
    HealthBed bed;
    bed.script->health = {kDead};
    // All three servers have kept configurations but every connect fails, so each round tries all
    // three without provisioning.
    bed.script->kept = {u"nl-ams-1"_s, u"nl-ams-2"_s, u"gb-lon-1"_s};
    for (const QString &id : {u"nl-ams-1"_s, u"nl-ams-2"_s, u"gb-lon-1"_s})
        bed.script->connecting[id] = VpnBackendResult::failure(u"нет"_s);
    bed.round();
    // Three servers in each of two rounds make six. The match needs "connect " with its space, so
    // "disconnect" is not counted.
    EXPECT_EQ(bed.script->journal.filter(u"connect "_s).size(), 6);
    // Giving up ends with the tunnel taken down, so VPN is left off rather than dead.
    EXPECT_EQ(bed.script->journal.last(), u"disconnect"_s);
    EXPECT_EQ(bed.stages().count(u"nl-ams-1 reconnect"_s), 2);
    EXPECT_EQ(bed.stages().last(), u"nl-ams-1 reconnect_failed"_s);
    EXPECT_EQ(bed.script->events.last().second.errorCode, u"reconnect_gave_up"_s);
    EXPECT_EQ(bed.toasts.last(), u"Не удалось восстановить подключение: серверы не отвечают. VPN выключен, попробуй подключиться позже."_s);
    EXPECT_EQ(bed.notices.last(), u"Не удалось восстановить подключение. VPN выключен."_s);
    EXPECT_FALSE(bed.connection.isVpnEnabled());
    EXPECT_FALSE(bed.connection.reconnecting());
    EXPECT_FALSE(bed.connection.vpnBusy());
}

TEST(ConnectionHealthTest, APressDuringTheMendingStopsItAndTheTunnelStaysDown) {
    HealthBed bed;
    bed.script->health = {kDead};
    bed.script->kept = {u"nl-ams-2"_s};
    bed.script->connecting[u"nl-ams-1"_s] = VpnBackendResult::failure(u"не подтвердилось"_s);
    bool pressed = false;
    // Runs inside the first reconnect's connect. The flag keeps it to one press.
    bed.script->duringConnect = [&] {
        if (pressed) return;
        pressed = true;
        // The button stays pressable while mending; after the press it is disabled while the
        // tunnel goes down.
        EXPECT_TRUE(bed.connection.buttonEnabled());
        bed.connection.toggleVpn();
        EXPECT_EQ(bed.connection.statusHeadline(), u"Отключаем VPN..."_s);
        EXPECT_FALSE(bed.connection.buttonEnabled());
    };
    bed.round();
    // The failing connect on nl-ams-1 finishes, then the tunnel goes down; nl-ams-2 is never
    // tried.
    EXPECT_EQ(bed.script->journal, (QStringList{u"health"_s, u"connect nl-ams-1"_s, u"disconnect"_s}));
    EXPECT_EQ(bed.stages().last(), u"nl-ams-1 reconnect_failed"_s);
    EXPECT_EQ(bed.script->events.last().second.errorCode, u"reconnect_stopped"_s);
    EXPECT_EQ(bed.toasts.last(), u"VPN выключен."_s);
    EXPECT_FALSE(bed.connection.isVpnEnabled());
    // The stop counts as a press, so the connect cool-down starts.
    EXPECT_TRUE(bed.connection.vpnTapCooldown());
    EXPECT_TRUE(bed.bed.clientLog().contains(u"health restore stop requested by the user"_s));
}

// The tray hears of each event once, with the phase it announces: reconnecting while
// mending, on once restored, off after giving up. A press that stops the mending is the
// user's own doing and no event.
TEST(ConnectionHealthTest, TheTrayHearsEachEventOnceWithItsPhase) {
    // The reconnecting phase together with the loss notice, as the tray is told it.
    const QString lost = u"reconnecting: Связь с VPN-сервером пропала. Переподключаемся..."_s;
    struct Case {
        const char *name;
        QStringList failing;
        bool press;
        QStringList told;  // "phase" for a state, "phase: notice" for a notice
    };
    const std::vector<Case> cases{
        {"restored", {u"nl-ams-1"_s}, false, {u"reconnecting"_s, lost, u"on"_s, u"on: Подключение восстановлено через "_s}},
        {"given up",
         {u"nl-ams-1"_s, u"nl-ams-2"_s, u"gb-lon-1"_s},
         false,
         {u"reconnecting"_s, lost, u"off"_s, u"off: Не удалось восстановить подключение. VPN выключен."_s}},
        {"stopped by a press", {u"nl-ams-1"_s}, true, {u"reconnecting"_s, lost, u"disconnecting"_s, u"off"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HealthBed bed;
        bed.script->health = {kDead};
        bed.script->kept = {u"nl-ams-1"_s, u"nl-ams-2"_s, u"gb-lon-1"_s};
        for (const QString &id : c.failing) bed.script->connecting[id] = VpnBackendResult::failure(u"нет"_s);
        if (c.press) bed.script->duringConnect = [&bed] { bed.connection.toggleVpn(); };
        QStringList told;
        // A state told again under another server's title is the same phase here.
        QString lastPhase;
        // A state repeated in the same phase is dropped, and notices are always kept, so the list
        // shows only the changes of phase and the notices.
        bed.runner->vpnState.setListener([&told, &lastPhase](const VpnStateReport &report) {
            const QString phase = vpnPhaseName(report.phase);
            if (!report.notice && phase == lastPhase) return;
            lastPhase = phase;
            told << (report.notice ? phase + u": "_s + *report.notice : phase);
        });
        told.clear();  // the state as it stood
        bed.round();
        ASSERT_EQ(told.size(), c.told.size()) << told.join(u" | "_s).toStdString();
        // Prefixes are compared, because the restore notice ends with a server title.
        for (qsizetype i = 0; i < told.size(); ++i) EXPECT_TRUE(told.at(i).startsWith(c.told.at(i))) << told.at(i).toStdString();
    }
}

}  // namespace
}  // namespace vantrel
