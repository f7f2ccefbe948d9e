// The server switch: a server chosen in the picker becomes the choice; while a tunnel is up
// it is stopped and brought up again through the new choice, falling back to other servers
// as a connect does. Unlike a connect, the stored choice follows the server actually used.

#include "app/connection/connection_state.h"

#include "app/foundation/client_log.h"
#include "app/servers/config_store.h"

#include <QPointer>

#include <memory>

namespace vantrel {

using namespace Qt::StringLiterals;

// State shared across the attempts of one switch: the server the user picked, the server that last
// came up and was accepted (starting as the requested one), and the reason used by the final
// failure toast.
struct ConnectionState::SwitchRun {
    ServerLocation requested;
    ServerLocation effective;
    std::optional<QString> lastFailure;
};

// Refuses while a reconnect or another action runs. Otherwise it stores the choice before anything
// else, so the choice sticks even when no tunnel is up. Returns true when the choice took effect
// without a tunnel, or when the switch moved the tunnel.
QCoro::Task<bool> ConnectionState::_selectServerAndReconnectIfNeeded(ServerLocation server) {
    if (_control.reconnecting) {
        _context.toast(u"Vantrel сейчас сам переподключается. Выбери сервер, когда он закончит."_s);
        co_return false;
    }
    if (_refusedWhileBusy()) co_return false;
    _catalogue._selectServer(server);
    QPointer<ConnectionState> self(this);
    co_await _syncVpnStatus();
    // Stops if the state object was destroyed or the shell left the screen during the status sync.
    if (!self || !_onScreen()) co_return false;
    // The VPN button may have started an action while the state was read.
    if (_refusedWhileBusy()) co_return false;
    if (!_vpnEnabled) {
        // The next connect provisions a configuration for the new choice.
        startDetached(u"deleteManagedConfig"_s, ConfigStore().deleteManagedConfig());
        co_return true;
    }
    _setVpnBusyUi(VpnPhase::Reconnecting, u"Останавливаем текущее подключение и запускаем VPN заново."_s, u"Переключаем сервер..."_s);
    // Shared, so the operation's body can hand its result back; it stays false unless the body
    // runs to the end.
    auto moved = std::make_shared<bool>(false);
    UserOperation serverSwitch{u"server switch"_s, u"Ошибка переключения сервера: "_s, [this] { _clearVpnBusyUi(); }};
    UserOperationBody body = [this, server, moved](OwnerGuard alive) -> QCoro::Task<> {
        const bool switched = co_await _switchServer(server, alive);
        *moved = switched;
    };
    co_await runUserOperation(_context, this, std::move(serverSwitch), std::move(body));
    co_return *moved;
}

// Stops the current tunnel, then walks the candidates for the new choice in order; the first
// attempt that returns true ends the switch with a success toast. A failed stop ends the switch at
// once with a toast, before any candidate is tried.
QCoro::Task<bool> ConnectionState::_switchServer(ServerLocation requested, OwnerGuard alive) {
    co_await appendCorlixClientLog(u"server switch start requested="_s + requested.id + u" title="_s + requested.title);
    const std::chrono::milliseconds started = _context.environment.clock->now();
    VpnBackend *backend = _context.vpnBackend.get();
    const VpnBackendResult stopped = co_await backend->disconnect();
    if (!alive) co_return false;
    co_await appendCorlixClientLog(u"server switch disconnect ok="_s + logFlag(stopped.ok) + u" message="_s +
                                   stopped.message.value_or(QString()));
    // The disconnect is reported against the requested server, not the one that was running.
    _report(requested, {u"switch_disconnect"_s, stopped.ok, stopped.ok ? std::nullopt : std::optional(u"disconnect_failed"_s),
                        stopped.message, _millisSince(started), Json::object()});
    co_await _syncVpnStatus();
    if (!alive) co_return false;
    if (!stopped.ok) {
        _context.toast(stopped.message.value_or(u"Не удалось остановить текущий VPN."_s));
        co_return false;
    }
    QList<ServerLocation> candidates = _connectCandidatesForCurrentSelection(_candidateInputs());
    // When the current selection yields no candidates, the requested server is tried alone instead
    // of giving up.
    if (candidates.isEmpty()) candidates = {requested};
    SwitchRun run{requested, requested, std::nullopt};
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        // Attempt numbers are 1-based: with three candidates, the second attempt is numbered 2 of
        // 3.
        Attempt attempt{candidates.at(i), int(i) + 1, int(candidates.size())};
        const bool switched = co_await _switchAttempt(run, std::move(attempt), alive);
        if (!alive) co_return false;
        if (!switched) continue;
        _startVpnTapCooldown(u"VPN только что переключился. Кнопка разблокируется через секунду."_s);
        _context.toast(u"VPN переключён на "_s + vantrelPublicServerTitle(run.effective) + u"."_s);
        co_return true;
    }
    _context.toast(u"Не удалось переключить VPN-узел: "_s + run.lastFailure.value_or(QString()) + u"."_s);
    co_return false;
}

// One candidate of a switch: provision its configuration, connect the backend, confirm the tunnel
// through a status sync and, when required, probe it. Returns true only when the tunnel is up and
// accepted; each failure path leaves a reason in run.lastFailure for the final toast.
QCoro::Task<bool> ConnectionState::_switchAttempt(SwitchRun &run, Attempt attempt, OwnerGuard alive) {
    ServerLocation &candidate = attempt.candidate;
    const Json details = switchEventDetails(run.requested.id, attempt.number, attempt.of);
    _setVpnBusyUi(candidate.autoMode ? u"Подбираем подходящую локацию и готовим подключение."_s
                                     : u"Готовим подключение для "_s + vantrelPublicServerTitle(candidate) + u"."_s,
                  u"Получаем конфиг..."_s);
    const std::chrono::milliseconds started = _context.environment.clock->now();
    const auto provision = _links.provision;
    const ProvisionedConfigResult config = co_await provision(candidate);
    if (!alive) co_return false;
    // The provisioning answer may name a different server; for example, candidate "auto" answered
    // with server "de-1" makes effective "de-1". On success the candidate itself is replaced, so
    // later logs and failure texts name it.
    const ServerLocation effective = config.server.value_or(candidate);
    if (config.ok && effective.id != candidate.id) candidate = effective;
    co_await appendCorlixClientLog(u"server switch config ok="_s + logFlag(config.ok) + u" requested="_s + run.requested.id +
                                   u" candidate="_s + candidate.id + u" effective="_s + effective.id);
    // Reported against effective, which equals the candidate when the answer names no server.
    _report(effective, {u"switch_config_fetch"_s, config.ok, config.ok ? std::nullopt : std::optional(u"config_fetch_failed"_s),
                        config.message, _millisSince(started), details});
    if (!config.ok) {
        run.lastFailure = u"не удалось получить конфиг для "_s + candidate.title;
        co_await _syncVpnStatus();
        co_return false;
    }
    // The stored choice follows the provisioned server, but is only rewritten when it differs from
    // the current selection.
    if (effective.id != _catalogue.selectedServer().id) _catalogue._selectServer(effective);
    const QString title = vantrelPublicServerTitle(effective);
    _setVpnBusyUi(u"Запускаем VPN через "_s + title + u"."_s, u"Запускаем VPN..."_s);
    _setTunnelServer(effective);
    const std::chrono::milliseconds connectStarted = _context.environment.clock->now();
    VpnBackend *backend = _context.vpnBackend.get();
    const VpnBackendResult connected = co_await backend->connect(ConfigStore::managedConfigPath);
    if (!alive) co_return false;
    co_await appendCorlixClientLog(u"server switch connect ok="_s + logFlag(connected.ok) + u" server="_s + effective.id + u" message="_s +
                                   connected.message.value_or(QString()));
    // Taken from the backend's message whether or not the connect succeeded; a failure without a
    // message gets a default text below.
    run.lastFailure = connected.message;
    const qint64 connectMs = _millisSince(connectStarted);
    // A failed full tunnel is stopped before the event goes out, which it would swallow.
    if (!connected.ok && attempt.hasNext()) co_await _stopUnconfirmedTunnel(effective.id, true);
    if (!alive) co_return false;
    _report(effective, {u"switch_connect"_s, connected.ok, connected.ok ? std::nullopt : std::optional(u"connect_failed"_s),
                        connected.message, connectMs, details});
    co_await _syncVpnStatus();
    if (!alive) co_return false;
    if (!connected.ok) {
        if (!run.lastFailure) run.lastFailure = u"не удалось подключить "_s + title;
        co_return false;
    }
    // The backend reported ok, but the status sync did not see a tunnel.
    if (!_vpnEnabled) {
        // A tunnel that came up unconfirmed is left for the next attempt to replace, unless it
        // is a full tunnel; after the last attempt it goes.
        run.lastFailure = u"VPN не подтвердился через "_s + title;
        co_await _stopUnconfirmedTunnel(effective.id, attempt.hasNext());
        co_return false;
    }
    // Recorded before the probe, so the success toast names this server.
    run.effective = effective;
    if (!_shouldRunPostConnectProbe()) co_return true;
    // A fresh Attempt for the effective server, keeping this attempt's number and total.
    Attempt confirming{effective, attempt.number, attempt.of};
    const bool confirmed = co_await _switchConfirmed(run, std::move(confirming), alive);
    co_return confirmed;
}

// The probe of a switched tunnel; a rejected tunnel is stopped before the next candidate.
QCoro::Task<bool> ConnectionState::_switchConfirmed(SwitchRun &run, Attempt attempt, OwnerGuard alive) {
    const ServerLocation &effective = attempt.candidate;
    _setVpnBusyUi(u"VPN включён. Проверяем, что YouTube открывается."_s, u"Проверяем YouTube..."_s);
    const auto probeRoute = _links.probeRoute;
    const PostConnectProbeResult probe = co_await probeRoute(effective);
    if (!alive) co_return false;
    // The probe event gets the switch's details, rebuilt from the requested server id and this
    // attempt's numbers.
    _report(effective, probeRouteEvent(u"switch_post_connect_probe"_s, probe, u"YouTube route confirmed after server switch."_s,
                                       switchEventDetails(run.requested.id, attempt.number, attempt.of)));
    if (probe.ok) co_return true;
    run.lastFailure = u"YouTube не открылся через "_s + vantrelPublicServerTitle(effective);
    co_await appendCorlixClientLog(u"server switch post connect probe rejected server="_s + effective.id +
                                   u"; disconnecting before next candidate"_s);
    VpnBackend *backend = _context.vpnBackend.get();
    // The result of this disconnect is not checked; the status sync after it decides what the
    // screen shows.
    co_await backend->disconnect();
    if (!alive) co_return false;
    co_await _syncVpnStatus();
    co_return false;
}

}  // namespace vantrel
