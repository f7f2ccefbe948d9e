// The window's connection health against the development stack, run by window_health_e2e.sh
// inside the stack's client namespace as its ordinary user (the tunnel goes through
// VantrelService); stack changes are asked of the script through its channel. In order, on
// one tunnel: a silent choice is given up on at the connect and another server used; a
// healthy idle tunnel is never suspected; a change of the network is checked
// at once and disturbs nothing; a silent server is mended through another, with its route
// events in order; a server healed with its peer restarted comes back without a reconnect;
// a press during a mending stops it and the tunnel stays down; with every server silent the
// mending gives up, says so and takes the tunnel down.

#include "app/backend/backend_log.h"
#include "app/backend/vantrel_system_service_client.h"
#include "app/backend/wireguard_runtime_status.h"
#include "app/backend/wireguard_windows_backend.h"
#include "app/connection/connection_state.h"
#include "app/core/root_shell_state.h"
#include "app/foundation/client_log.h"
#include "platform/windows_env.h"
#include "platform/windows_path.h"
#include "tests/integration/devstack/client_namespace.h"
#include "tests/support/await.h"
#include "tests/support/gui_harness.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlProperty>
#include <QThread>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;

using test::probeStatus;
using test::routes;

// The bound for each single wait on the window, the service or the stack; the mending waits below
// allow twice this. Over three silent servers, the give-up bound covers 2 × 3 × 15 s = 90 s of
// handshake waits with room to spare.
constexpr int kFlowTimeoutMs = 60000;
// Two rounds over three silent servers, each given up on after 15 s without a handshake.
constexpr int kGiveUpTimeoutMs = 240000;

// The script's side of the stack: one request at a time, its output back.
class Operator {
public:
    // Writes the command to request-N.tmp and only then renames it to request-N, so the script
    // never finds a half-written request. It then polls every 100 ms, for up to 120 s, for done-N,
    // whose first line is the script's exit code and must be 0; the rest is returned, so an answer
    // of 0, a newline, then [] yields [].
    QString operator()(const QString &command) {
        const QDir channel(qEnvironmentVariable("VANTREL_E2E_CHANNEL"));
        const QString number = QString::number(++_requests);
        QFile request(channel.filePath(u"request-"_s + number + u".tmp"_s));
        request.open(QIODevice::WriteOnly);
        request.write(command.toUtf8() + '\n');
        request.close();
        QFile::rename(request.fileName(), channel.filePath(u"request-"_s + number));
        QFile done(channel.filePath(u"done-"_s + number));
        // The sleep blocks the calling thread, so no window events are handled while the script
        // works on a request.
        for (int waited = 0; !done.exists() && waited < 120000; waited += 100) QThread::msleep(100);
        if (!done.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "no answer to " << command.toStdString();
            // A missing answer records a failure and returns an empty string, which stagesSince
            // and eventCount read as no events.
            return {};
        }
        const QString answer = QString::fromUtf8(done.readAll());
        const QString code = answer.section(u'\n', 0, 0);
        EXPECT_EQ(code, u"0"_s) << command.toStdString() << ": " << answer.toStdString();
        return answer.section(u'\n', 1);
    }

private:
    // Numbers the requests from 1 in the order this fixture makes them; each call takes the next
    // number and waits for its own done file.
    int _requests = 0;
};

// A browsing user's requests through the tunnel, two a second, while it lives.
class Traffic {
public:
    Traffic() {
        // The loop fetches the probe with a one-second limit and a half-second pause, taking the
        // CA file as $1; traffic only fills $0.
        _process.start(u"bash"_s, {u"-c"_s,
                                   u"while :; do curl -s -o /dev/null --max-time 1 --cacert \"$1\" https://10.90.0.1/generate_204; "
                                   u"sleep 0.5; done"_s,
                                   u"traffic"_s, qEnvironmentVariable("VANTREL_E2E_CA")});
    }
    ~Traffic() {
        // Killed and reaped when its block closes, so no requests from one block run on into the
        // next.
        _process.kill();
        _process.waitForFinished(5000);
    }

private:
    QProcess _process;
};

class WindowHealth : public ::testing::Test {
protected:
    WindowHealth() {
        applyWindowsEnvironmentDefaults();
        gui.showRoot(u"CorlixApp"_s);
    }
    RootShellState *shell() const { return qvariant_cast<RootShellState *>(QQmlProperty::read(gui.find(u"rootShell"_s), u"shell"_s)); }
    ConnectionState &connection() const { return *shell()->connection(); }

    // Reads the whole log on every call; an unreadable log reads as empty, so offsets taken from
    // its size are then 0.
    QString clientLog() const {
        QFile log(nativePath(kCorlixClientLogPath));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }
    // Waits for `text` in the client log after `from` characters.
    bool waitForLog(qsizetype from, const QString &text, int timeoutMs) {
        // from is a character offset taken earlier from clientLog().size(), so only text logged
        // after it counts; waitForLog(connectedAt, ...), for example, ignores everything the first
        // connect wrote.
        return gui.waitFor([&] { return clientLog().mid(from).contains(text); }, timeoutMs);
    }
    // Asks VantrelService for the tunnel's health and waits for the reply; the callers assert that
    // it holds a value.
    std::optional<TunnelHealth> health() { return test::await(internal::VantrelSystemServiceClient().health()); }
    // The endpoint the tunnel runs with, as the machine reports it.
    QString endpoint() {
        // Reads the runtime status of the managed configuration through the WireGuard executable,
        // so a mending onto another server shows as a changed endpoint.
        return test::await(WireGuardRuntimeStatus::query(kCorlixManagedConfigPath, WireGuardWindowsBackend::_resolveWireGuardExe()))
            .bestEndpoint();
    }
    // The server carrying the tunnel: the one a connect brought it up through, else the choice.
    QString tunnelServer() const { return connection().tunnelServer().value_or(shell()->catalogue()->selectedServer()).id; }
    bool idle() const { return !connection().vpnBusyOrCoolingDown(); }
    bool connectedAndIdle() const { return connection().isVpnEnabled() && idle(); }
    // The route events stored since the first `from`, as "server stage", and with
    // `withAttempts` also "attempt=N ok=B" from their details.
    QStringList stagesSince(qsizetype from, bool withAttempts = false) {
        QStringList stages;
        const QJsonDocument events = QJsonDocument::fromJson(operate(u"events"_s).toUtf8());
        const QJsonArray all = events.array();
        // Fetches the whole event list from the script on each call and skips the first from
        // entries. An event with serverId nl-ams-1, stage connect, ok false and details.attempt 1
        // reads "nl-ams-1 connect attempt=1 ok=false" with withAttempts, and "nl-ams-1 connect"
        // without it; a missing attempt shows as 0.
        for (qsizetype i = from; i < all.size(); ++i) {
            const QJsonObject event = all.at(i).toObject();
            QString stage = event[u"serverId"_s].toString() + u" "_s + event[u"stage"_s].toString();
            if (withAttempts) {
                stage += u" attempt="_s + QString::number(event[u"details"_s][u"attempt"_s].toInt()) + u" ok="_s +
                         (event[u"ok"_s].toBool() ? u"true"_s : u"false"_s);
            }
            stages << stage;
        }
        return stages;
    }
    // Taken before a block acts, so that stagesSince(events) later sees only the events that block
    // caused.
    qsizetype eventCount() { return QJsonDocument::fromJson(operate(u"events"_s).toUtf8()).array().size(); }

    test::GuiHarness gui;
    Operator operate;
    QStringList toasts;
};

// One test walks through the cases in order on one tunnel, so each block inherits the state the
// previous one left; the blocks that silence servers heal them before leaving.
TEST_F(WindowHealth, DeadTunnelsAreNoticedAndMendedAndHealthyOnesLeftAlone) {
    ASSERT_TRUE(gui.waitFor([&] { return gui.isShown(u"gateContinueButton"_s); }, kFlowTimeoutMs));
    gui.click(u"gateContinueButton"_s);
    ASSERT_TRUE(gui.waitFor([&] { return gui.isShown(u"vpnPage"_s); }, kFlowTimeoutMs));
    QObject::connect(&shell()->context().toasts(), &ToastQueue::posted, [this](const QString &text) { toasts << text; });
    ASSERT_TRUE(gui.waitFor([&] { return idle(); }, kFlowTimeoutMs));
    // The routes before any connect, compared again after each disconnect to show that the tunnel
    // left nothing behind.
    const QString directRoutes = routes();
    {
        SCOPED_TRACE("a silent choice is given up on once its handshake is overdue, and the next server carries the tunnel");
        const qsizetype events = eventCount();
        const qsizetype from = clientLog().size();
        // nl-ams-1 is silenced before the press; the checks below expect it to be tried first, as
        // attempt 1 failing before another server's successful attempt 2.
        operate(u"fail-server nl-ams-1 silent"_s);
        gui.click(u"vpnButton"_s);
        // The status detail names the server that is not answering yet while the connect waits for
        // its handshake.
        ASSERT_TRUE(gui.waitFor([&] { return connection().vpnStatusDetail().contains(u" пока не отвечает. "_s); }, kFlowTimeoutMs))
            << connection().vpnStatusDetail().toStdString();
        gui.screenshots(u"vpn-server-not-answering"_s);
        ASSERT_TRUE(gui.waitFor([&] { return connectedAndIdle(); }, kFlowTimeoutMs)) << connection().vpnStatusDetail().toStdString();
        const QString through = tunnelServer();
        EXPECT_NE(through, u"nl-ams-1"_s);
        EXPECT_EQ(probeStatus(), u"204"_s);
        EXPECT_TRUE(clientLog().mid(from).contains(u"toggle connect backend server=nl-ams-1 ok=false"_s));
        QFile backendLog(nativePath(backendLogPath()));
        ASSERT_TRUE(backendLog.open(QIODevice::ReadOnly));
        EXPECT_TRUE(
            QString::fromUtf8(backendLog.readAll()).contains(u"=== CONNECT FAIL: no handshake within 15 s of the tunnel's start"_s));
        QStringList stages;
        // Events are reported in the background, so this waits for the new server's connected
        // event; the assignment inside the lambda keeps the last list fetched for the failure
        // message.
        ASSERT_TRUE(gui.waitFor([&] { return (stages = stagesSince(events, true)).contains(through + u" connected attempt=2 ok=true"_s); },
                                kFlowTimeoutMs))
            << stages.join(u" | "_s).toStdString();
        const qsizetype given = stages.indexOf(u"nl-ams-1 connect attempt=1 ok=false"_s);
        EXPECT_GE(given, 0) << stages.join(u" | "_s).toStdString();
        // The attempt given up on nl-ams-1 must come before the successful attempt on the server
        // that now carries the tunnel.
        EXPECT_LT(given, stages.indexOf(through + u" connect attempt=2 ok=true"_s));
        operate(u"heal-server nl-ams-1"_s);
    }
    // The log offset after the first connect; later blocks look for health lines only after it.
    const qsizetype connectedAt = clientLog().size();

    {
        SCOPED_TRACE("a healthy idle tunnel: its keepalives want no answer");
        const std::optional<TunnelHealth> first = health();
        ASSERT_TRUE(first);
        std::optional<TunnelHealth> later = first;
        // Waits until the tunnel has sent more bytes than at the first reading; sending without an
        // answer from the peer must still leave the verdict Healthy and start no confirm check.
        ASSERT_TRUE(gui.waitFor([&] { return (later = health()) && later->txBytes > first->txBytes; }, kFlowTimeoutMs));
        EXPECT_EQ(later->verdict, TunnelVerdict::Healthy);
        EXPECT_FALSE(clientLog().mid(connectedAt).contains(u"health check confirm"_s));
        EXPECT_TRUE(connectedAndIdle());
    }
    {
        SCOPED_TRACE("an address removed and restored is checked at once and disturbs nothing");
        // Adding an address is a network change and must start a confirm check within 15 s; the
        // removal is watched from a fresh offset, so it has to trigger a check of its own.
        operate(u"spare-address add"_s);
        ASSERT_TRUE(waitForLog(connectedAt, u"health check confirm trigger=network_change"_s, 15000));
        const qsizetype checked = clientLog().size();
        operate(u"spare-address del"_s);
        ASSERT_TRUE(waitForLog(checked, u"health check confirm trigger=network_change"_s, 15000));
        ASSERT_TRUE(waitForLog(checked, u"health check probe ok=true"_s, kFlowTimeoutMs));
        EXPECT_FALSE(clientLog().mid(connectedAt).contains(u"health lost"_s));
        EXPECT_TRUE(connectedAndIdle());
    }
    {
        SCOPED_TRACE("a silent server is mended through another");
        Traffic browsing;
        const QString lost = tunnelServer();
        // Remembered to show that the mending moved the tunnel off both this server and this
        // address.
        const QString lostEndpoint = endpoint();
        const qsizetype events = eventCount();
        toasts.clear();
        operate(u"fail-server "_s + lost + u" silent"_s);
        // The mending must be seen in progress, with its headline shown, before its end is
        // awaited.
        ASSERT_TRUE(gui.waitFor([&] { return connection().reconnecting(); }, kFlowTimeoutMs));
        EXPECT_EQ(gui.text(u"vpnStatusHeadline"_s), u"Восстанавливаем подключение..."_s);
        gui.screenshots(u"vpn-reconnecting"_s);
        ASSERT_TRUE(gui.waitFor([&] { return !connection().reconnecting() && connection().isVpnEnabled(); }, 2 * kFlowTimeoutMs))
            << connection().vpnStatusDetail().toStdString();
        const QString through = tunnelServer();
        EXPECT_NE(through, lost);
        EXPECT_NE(endpoint(), lostEndpoint);
        EXPECT_EQ(probeStatus(), u"204"_s);
        // Exactly two toasts: one saying the connection was lost, and one naming the server it was
        // restored through.
        ASSERT_EQ(toasts.size(), 2) << toasts.join(u" | "_s).toStdString();
        EXPECT_TRUE(toasts.first().endsWith(u" пропала. Переподключаемся..."_s));
        EXPECT_TRUE(toasts.last().startsWith(u"Подключение восстановлено через "_s));
        // Reported in the background: wait for the last one, then look at their order.
        QStringList stages;
        ASSERT_TRUE(gui.waitFor([&] { return (stages = stagesSince(events)).contains(through + u" reconnected"_s); }, kFlowTimeoutMs));
        // Held back while the tunnel was dead, then sent in order, each once.
        ASSERT_FALSE(stages.isEmpty());
        // health_lost must come first and appear once; the reconnect of the lost server must
        // appear once and come before the new server's post_connect_probe; and reconnected must
        // come last.
        EXPECT_EQ(stages.first(), lost + u" health_lost"_s) << stages.join(u" | "_s).toStdString();
        EXPECT_EQ(stages.count(lost + u" health_lost"_s), 1);
        EXPECT_EQ(stages.count(lost + u" reconnect"_s), 1) << stages.join(u" | "_s).toStdString();
        EXPECT_LT(stages.indexOf(lost + u" reconnect"_s), stages.indexOf(through + u" post_connect_probe"_s));
        EXPECT_EQ(stages.last(), through + u" reconnected"_s);
        // Heals every server and waits for a connected, idle window, so the next block starts from
        // a working tunnel.
        operate(u"heal-server --all"_s);
        ASSERT_TRUE(gui.waitFor([&] { return connectedAndIdle(); }, kFlowTimeoutMs));
    }
    {
        SCOPED_TRACE("a server healed with its peer restarted comes back without a reconnect");
        Traffic browsing;
        const QString server = tunnelServer();
        const QString serverEndpoint = endpoint();
        const qsizetype from = clientLog().size();
        operate(u"fail-server "_s + server + u" silent"_s);
        // The heal and the peer restart come only after the silence has started a confirm check.
        ASSERT_TRUE(waitForLog(from, u"health check confirm"_s, kFlowTimeoutMs));
        operate(u"heal-server "_s + server);
        operate(u"restart-peer "_s + server);
        ASSERT_TRUE(waitForLog(from, u"health check probe ok="_s, kFlowTimeoutMs));
        std::optional<TunnelHealth> now;
        // A Healthy verdict with rxStalledSeconds at 0, together with the same endpoint and no
        // health lost in the log, shows the tunnel recovered without a reconnect.
        ASSERT_TRUE(gui.waitFor([&] { return (now = health()) && now->verdict == TunnelVerdict::Healthy && now->rxStalledSeconds == 0; },
                                kFlowTimeoutMs));
        EXPECT_FALSE(clientLog().mid(from).contains(u"health lost"_s));
        EXPECT_EQ(endpoint(), serverEndpoint);
        EXPECT_TRUE(connection().isVpnEnabled());
    }
    {
        SCOPED_TRACE("a press during the mending stops it and the tunnel stays down");
        Traffic browsing;
        operate(u"fail-server "_s + tunnelServer() + u" silent"_s);
        // The press waits until the mending is under way and the button is enabled.
        ASSERT_TRUE(gui.waitFor([&] { return connection().reconnecting() && connection().buttonEnabled(); }, kFlowTimeoutMs));
        gui.click(u"vpnButton"_s);
        ASSERT_TRUE(gui.waitFor([&] { return !connection().reconnecting() && !connection().vpnBusy(); }, 2 * kFlowTimeoutMs));
        const QString log = clientLog();
        // lastIndexOf finds this block's stop message; no connect may start after it, so the
        // tunnel stays down.
        const qsizetype stopped = log.lastIndexOf(u"health restore stopped by the user"_s);
        ASSERT_GE(stopped, 0);
        EXPECT_FALSE(connection().isVpnEnabled());
        EXPECT_EQ(gui.text(u"vpnStatusHeadline"_s), u"Отключено"_s);
        EXPECT_EQ(routes(), directRoutes);
        EXPECT_FALSE(log.mid(stopped).contains(u"toggle connect backend start"_s));
        operate(u"heal-server --all"_s);
    }
    {
        SCOPED_TRACE("with every server silent the mending gives up and takes the tunnel down");
        // The previous block ended disconnected and may still be cooling down, so the press waits
        // for idle first.
        ASSERT_TRUE(gui.waitFor([&] { return idle(); }, kFlowTimeoutMs));
        gui.click(u"vpnButton"_s);
        ASSERT_TRUE(gui.waitFor([&] { return connectedAndIdle(); }, kFlowTimeoutMs));
        Traffic browsing;
        toasts.clear();
        // All three servers go silent, so every server the mending tries fails.
        for (const QString &server : {u"nl-ams-1"_s, u"nl-ams-2"_s, u"de-fra-1"_s}) operate(u"fail-server "_s + server + u" silent"_s);
        ASSERT_TRUE(gui.waitFor([&] { return connection().reconnecting(); }, kFlowTimeoutMs));
        ASSERT_TRUE(gui.waitFor([&] { return !connection().reconnecting() && !connection().vpnBusy(); }, kGiveUpTimeoutMs));
        EXPECT_FALSE(connection().isVpnEnabled());
        EXPECT_EQ(routes(), directRoutes);
        ASSERT_FALSE(toasts.isEmpty());
        EXPECT_EQ(toasts.last(), u"Не удалось восстановить подключение: серверы не отвечают. VPN выключен, попробуй подключиться позже."_s);
        // The log records that the mending gave up after two rounds.
        EXPECT_TRUE(clientLog().contains(u"health restore gave up rounds=2"_s));
        operate(u"heal-server --all"_s);
    }
}

}  // namespace
}  // namespace vantrel
