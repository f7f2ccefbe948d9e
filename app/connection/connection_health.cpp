/*
 * Runs the health monitor's rounds. A timer round asks the backend for the tunnel's health and
 * hands it to _judge. _judge weighs the verdict, the service's network-change count and the
 * trigger, then does nothing, probes through _confirmedHealthy, waits more rounds, or passes the
 * loss to ConnectionState::_restoreConnection. Three pieces of state carry across rounds: the
 * baseline count in _networkChanges, the _checking guard and the _roundsAwaitingVerdict counter.
 * Each round schedules the next only when it finishes, so rounds never overlap.
 */
#include "app/connection/connection_health.h"

#include "app/foundation/client_log.h"

#include <QPointer>

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

// kNetworkChange is never passed in by callers. _judge puts it in place of the round's own trigger
// when the count moved.
const QString kWatch = u"watch"_s;
const QString kNetworkChange = u"network_change"_s;
const QString kResume = u"resume"_s;

QString noticeFor(const QString &trigger) {
    if (trigger == kNetworkChange) return u"Сеть изменилась. Проверяем, что VPN работает..."_s;
    if (trigger == kResume) return u"Проверяем, что VPN работает после перерыва..."_s;
    return u"Сервер не отвечает уже несколько секунд. Проверяем связь..."_s;
}

QString describe(const TunnelHealth &health) {
    return u"verdict="_s + tunnelVerdictName(health.verdict) + u" handshakeAge="_s +
           (health.handshakeAgeSeconds ? QString::number(*health.handshakeAgeSeconds) : u"null"_s) + u" rxStalled="_s +
           QString::number(health.rxStalledSeconds) + u" networkChanges="_s + QString::number(health.networkChanges);
}

}  // namespace

ConnectionHealth::ConnectionHealth(ShellContext &context, ConnectionState &connection, QObject *parent)
    : QObject(parent), _context(context), _connection(connection), _roundTimer(context) {
    // Turning on takes a baseline at once. Turning off forgets the baseline and the waiting
    // counter, so the next tunnel starts fresh.
    connect(&_connection, &ConnectionState::vpnEnabledChanged, this, [this] {
        if (_connection.isVpnEnabled()) {
            startDetached(u"_baselineNetworkChanges"_s, _baselineNetworkChanges());
        } else {
            _networkChanges.reset();
            _roundsAwaitingVerdict.reset();
        }
    });
    // Only the first round is scheduled here. Every later one is scheduled at the end of the round
    // before it.
    _scheduleRound();
}

void ConnectionHealth::appResumed() {
    startDetached(u"_checkConnectionHealth"_s, _checkConnectionHealth(kResume));
}

bool ConnectionHealth::_watching() const {
    return _context.alive() && _connection.isVpnEnabled() && !_connection.vpnBusyOrCoolingDown();
}

void ConnectionHealth::_scheduleRound() {
    _roundTimer.start(kRound, [this] { startDetached(u"_checkConnectionHealth"_s, _checkConnectionHealth(kWatch)); });
}

QCoro::Task<> ConnectionHealth::_checkConnectionHealth(QString trigger) {
    // A round that is still running makes this call return without rescheduling, because the
    // running round reschedules. A resume during a round is therefore absorbed by it.
    if (_checking) co_return;
    _checking = true;
    // Each await may outlive the object. After each one the round returns at once when it is gone,
    // and touches no member or timer.
    QPointer<ConnectionHealth> self(this);
    if (_watching()) {
        VpnBackend *backend = _context.vpnBackend.get();
        const std::optional<TunnelHealth> health = co_await backend->tunnelHealth();
        if (!self) co_return;
        // _watching is asked again because the VPN may have been switched off, or an operation
        // started, while the backend answered.
        if (health && _watching()) {
            const Caught<void> judged = co_await catching(_judge(*health, trigger));
            // A failure in _judge is only logged, and the round still frees _checking and
            // schedules the next.
            if (!judged) co_await logOperationFailure(u"_checkConnectionHealth"_s, judged.error);
            if (!self) co_return;
        }
    } else if (!_connection.isVpnEnabled()) {
        // The baseline is dropped only when the VPN is off. While an operation runs it is kept.
        _networkChanges.reset();
    }
    _checking = false;
    _scheduleRound();
}

QCoro::Task<> ConnectionHealth::_judge(TunnelHealth health, QString trigger) {
    QPointer<ConnectionHealth> self(this);
    // A change counts only against an existing baseline, and the first value seen becomes the
    // baseline. Example: baseline 3, service reports 4, so the network changed and the trigger
    // becomes network_change.
    const bool networkChanged = _networkChanges && health.networkChanges != *_networkChanges;
    _networkChanges = health.networkChanges;
    if (networkChanged) trigger = kNetworkChange;
    if (health.verdict == TunnelVerdict::NoTunnel) {
        // Taken down elsewhere (the tray, another program): the screen follows, nothing is mended.
        co_await _connection._syncVpnStatus();
        co_return;
    }
    // After a return, a handshake older than 180 s makes even a healthy verdict worth a probe.
    const bool staleAfterReturn = trigger == kResume && !health.handshakeWithin(kFreshHandshakeSeconds);
    if (health.verdict == TunnelVerdict::Healthy && !networkChanged && !staleAfterReturn) {
        _roundsAwaitingVerdict.reset();
        _connection._setHealthNotice(std::nullopt);
        co_return;
    }
    QString reason = u"tunnel_dead"_s;
    if (health.verdict != TunnelVerdict::Dead) {
        // While waiting with no network change, each round counts up and returns until it reaches
        // 15. Example: a failed, undecided probe sets 0, rounds 1 to 14 return here, and at 15 the
        // round skips the probe and restores with probe_failed. A network change probes again
        // instead.
        if (_roundsAwaitingVerdict && !networkChanged && ++*_roundsAwaitingVerdict < kRoundsAwaitingVerdict) co_return;
        if (!_roundsAwaitingVerdict || networkChanged) {
            const bool healthy = co_await _confirmedHealthy(health, trigger);
            // A tunnel found healthy, or a probe left undecided (counter now 0), is not mended
            // now.
            if (!self || healthy) co_return;
        }
        reason = u"probe_failed"_s;
    }
    _roundsAwaitingVerdict.reset();
    _connection._setHealthNotice(std::nullopt);
    ConnectionState::HealthLoss loss{trigger, reason, health};
    co_await _connection._restoreConnection(std::move(loss));
    // The mended tunnel's count becomes the new baseline, unless the object is gone.
    if (self) co_await _baselineNetworkChanges();
}

QCoro::Task<> ConnectionHealth::_baselineNetworkChanges() {
    QPointer<ConnectionHealth> self(this);
    _networkChanges.reset();
    if (!_connection.isVpnEnabled()) co_return;
    VpnBackend *backend = _context.vpnBackend.get();
    const std::optional<TunnelHealth> health = co_await backend->tunnelHealth();
    // The value is kept only if the VPN is still on and no round has set a baseline meanwhile.
    if (self && health && _connection.isVpnEnabled() && !_networkChanges) _networkChanges = health->networkChanges;
}

QCoro::Task<bool> ConnectionHealth::_confirmedHealthy(TunnelHealth health, QString trigger) {
    QPointer<ConnectionHealth> self(this);
    const QString confirmLine = u"health check confirm trigger="_s + trigger + u" "_s + describe(health);
    co_await appendCorlixClientLog(confirmLine);
    // Returning true makes _judge mend nothing once the object is gone.
    if (!self) co_return true;
    _connection._setHealthNotice(noticeFor(trigger));
    // With only some applications routed, the probe does not go through the tunnel: the
    // service's verdict alone decides.
    if (!_connection._shouldRunPostConnectProbe()) co_return true;
    const PostConnectProbeResult probe = co_await _connection._probeCurrentRoute();
    // Watching has stopped, for example because the VPN was turned off or an operation began, so
    // there is nothing to mend.
    if (!self || !_watching()) co_return true;
    std::optional<TunnelHealth> after;
    if (!probe.ok) {
        VpnBackend *backend = _context.vpnBackend.get();
        after = co_await backend->tunnelHealth();
        if (!self) co_return true;
    }
    // After a failed probe, the tunnel counts as healthy anyway if the service now calls it
    // healthy with no stalled receive time.
    const bool answeredMeanwhile = after && after->verdict == TunnelVerdict::Healthy && after->rxStalledSeconds == 0;
    const bool healthy = probe.ok || answeredMeanwhile;
    // A probe may give up before WireGuard's own fresh handshake (15 s after data went
    // unanswered) had its chance, as after a restart of the server's side: only once the
    // service calls the tunnel dead has that handshake gone unanswered too. Until then the
    // next round looks again.
    const bool undecided = !healthy && after && after->verdict != TunnelVerdict::Dead;
    const QString probeLine = u"health check probe ok="_s + logFlag(probe.ok) + (after ? u" after "_s + describe(*after) : QString()) +
                              u" healthy="_s + logFlag(healthy) + (undecided ? u" undecided=true"_s : QString());
    co_await appendCorlixClientLog(probeLine);
    if (!self) co_return true;
    if (healthy) _connection._setHealthNotice(std::nullopt);
    // An undecided probe starts the waiting counter at 0, and any other result clears it.
    _roundsAwaitingVerdict = undecided ? std::make_optional(0) : std::nullopt;
    co_return healthy || undecided;
}

}  // namespace vantrel
