// The VPN button: disconnect a running tunnel, or connect through the best server, trying
// the next candidate when one fails. Every state change after a wait happens only while the
// shell is still on screen; the first exception ends the whole operation.

#include "app/connection/connection_state.h"

#include "app/foundation/client_log.h"
#include "app/servers/config_store.h"

#include <QPointer>

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

// Busy label shown while the next candidate is tried after a failure.
const QString kFallbackLabel = u"Пробуем запасной узел..."_s;
// After this long without a handshake the busy detail says that the server is silent.
constexpr std::chrono::seconds kSilentAfter{5};

}  // namespace

// The button's entry point. A mending in progress is stopped instead of toggled, and busy or
// cooling-down states only produce a toast. Otherwise the busy UI is set before the operation
// starts, so a second press during it hits the busy refusal.
QCoro::Task<> ConnectionState::_toggleVpnReal() {
    co_await appendCorlixClientLog(u"toggle requested vpnEnabled="_s + logFlag(_vpnEnabled) + u" busy="_s + logFlag(_control.busy) +
                                   u" cooldown="_s + logFlag(_control.cooldown));
    if (_control.reconnecting) {
        _stopRestore();
        co_return;
    }
    if (_control.busy) {
        _context.toast(_vpnEnabled ? u"Vantrel уже отключается. Подожди пару секунд."_s
                                   : u"Vantrel уже запускает подключение. Подожди пару секунд."_s);
        co_return;
    }
    if (_control.cooldown) {
        _context.toast(_vpnEnabled ? u"VPN только что переключился. Дай ему секунду спокойно зафиксироваться."_s
                                   : u"Vantrel уже начал переключение. Повторно нажимать не нужно."_s);
        co_return;
    }
    _setVpnBusyUi(_vpnEnabled ? VpnPhase::Disconnecting : VpnPhase::Connecting,
                  u"Vantrel использует права, выданные один раз при установке. Дополнительный UAC при запуске не нужен."_s,
                  u"Проверяем системный компонент..."_s);
    UserOperation toggle{u"toggle"_s, u"Ошибка VPN: "_s, [this] { _clearVpnBusyUi(); }};
    UserOperationBody body = [this](OwnerGuard alive) -> QCoro::Task<> {
        const auto isElevated = _links.isElevated;
        // The elevation result is only logged; the branch taken does not depend on it.
        const bool elevated = co_await isElevated();
        if (!alive) co_return;
        co_await appendCorlixClientLog(u"toggle elevated="_s + logFlag(elevated) + u" vpnEnabled="_s + logFlag(_vpnEnabled));
        // _vpnEnabled is read after the wait, so the branch follows the status as it is at this
        // point.
        if (_vpnEnabled) {
            co_await _disconnectBranch(alive);
        } else {
            co_await _connectBranch(alive);
        }
    };
    co_await runUserOperation(_context, this, std::move(toggle), std::move(body));
}

// Stops the tunnel. On failure it toasts the backend's message, syncs, and then asks the backend
// directly whether the tunnel is still up to set the shown state.
QCoro::Task<> ConnectionState::_disconnectBranch(OwnerGuard alive) {
    co_await appendCorlixClientLog(u"toggle disconnect branch start"_s);
    _setVpnBusyUi(u"Останавливаем VPN и аккуратно снимаем подключение."_s, u"Отключаем VPN..."_s);
    VpnBackend *backend = _context.vpnBackend.get();
    const VpnBackendResult result = co_await backend->disconnect();
    if (!alive) co_return;
    co_await appendCorlixClientLog(u"toggle disconnect backend ok="_s + logFlag(result.ok) + u" message="_s +
                                   result.message.value_or(QString()));
    if (!result.ok) {
        _context.toast(result.message.value_or(u"Не удалось отключить VPN."_s));
        co_await _syncVpnStatus();
        if (!alive) co_return;
        const bool connected = co_await backend->isConnected();
        if (alive) _setVpnEnabled(connected);
        co_return;
    }
    // The free ad-session timer is cancelled only after a successful stop.
    _links.cancelFreeAdSessionTimer();
    _setVpnBusyUi(u"Убеждаемся, что интерфейс и маршруты действительно сняты."_s, u"Проверяем статус..."_s);
    co_await _syncVpnStatus();
    if (!alive) co_return;
    co_await appendCorlixClientLog(u"toggle disconnect sync done vpnEnabled="_s + logFlag(_vpnEnabled));
    _startVpnTapCooldown(u"VPN только что выключился. Кнопка разблокируется через секунду, чтобы состояние успело обновиться."_s);
    _context.toast(u"VPN выключен."_s);
}

// Refreshes the catalogue first, so candidates are chosen from current data. Attempts run in
// order: an end that asks for the next candidate continues the loop, and any other end stops it
// with its toast, if it has one.
QCoro::Task<> ConnectionState::_connectBranch(OwnerGuard alive) {
    co_await appendCorlixClientLog(u"toggle connect branch start"_s);
    co_await _catalogue._refreshServerCatalog();
    if (!alive) co_return;
    const QList<ServerLocation> candidates = _connectCandidatesForCurrentSelection(_candidateInputs());
    if (candidates.isEmpty()) {
        // With no candidate, the reason is taken from the selected server.
        _context.toast(u"Этот VPN-узел пока нельзя подключить: "_s + _serverUnsupportedReason(_catalogue.selectedServer()) + u"."_s);
        co_return;
    }
    const bool autoMode = _catalogue.selectedServer().autoMode;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const int number = int(i) + 1;
        const int of = int(candidates.size());
        // Each attempt carries its own event details; for example, the second of three in
        // automatic mode gives attempt 2, candidates 3, auto true.
        Attempt attempt{candidates.at(i), number, of, connectEventDetails(number, of, autoMode)};
        const AttemptEnd end = co_await _connectAttempt(std::move(attempt), _links.provision, alive);
        if (!alive) co_return;
        if (end.next) continue;
        if (!end.toast.isEmpty()) _context.toast(end.toast);
        co_return;
    }
}

// One candidate of a connect. It fetches the candidate's configuration through `config`, starts
// the backend with a handshake-progress callback, and hands a started tunnel to _connectConfirmed.
// A default AttemptEnd is returned whenever the owner goes away during a wait.
QCoro::Task<ConnectionState::AttemptEnd> ConnectionState::_connectAttempt(Attempt attempt, ConfigSource config, OwnerGuard alive) {
    ServerLocation &candidate = attempt.candidate;
    const Json &details = attempt.details;
    co_await appendCorlixClientLog(u"toggle connect candidate %1/%2 id=%3 protocol=%4 score=%5"_s.arg(attempt.number)
                                       .arg(attempt.of)
                                       .arg(candidate.id, candidate.protocolCode)
                                       .arg(_serverConnectScore(candidate, _catalogue.routeDecision())));
    _setVpnBusyUi(u"Пробуем "_s + vantrelPublicServerTitle(candidate) + u": готовим подключение именно для этого устройства."_s,
                  u"Получаем конфиг..."_s);
    const std::chrono::milliseconds configStarted = _context.environment.clock->now();
    const ProvisionedConfigResult provided = co_await config(candidate);
    if (!alive) co_return AttemptEnd{};
    const qint64 configMs = _millisSince(configStarted);
    // Only a successful answer that names another server replaces the candidate; the replacement
    // is then used for the tunnel server, the events and the texts of this attempt.
    if (provided.ok && provided.server && provided.server->id != candidate.id) {
        co_await appendCorlixClientLog(u"toggle connect backend reassigned server "_s + candidate.id + u" -> "_s + provided.server->id);
        candidate = *provided.server;
    }
    co_await appendCorlixClientLog(u"toggle connect ensureConfig server="_s + candidate.id + u" ok="_s + logFlag(provided.ok));
    // Reported for every fetch, failed or not, with the fetch's duration; a failure adds an error
    // code and a message.
    RouteEvent fetched{u"config_fetch"_s, provided.ok, std::nullopt, std::nullopt, configMs, details};
    if (!provided.ok) {
        fetched.errorCode = u"config_fetch_failed"_s;
        fetched.message = u"Не удалось получить конфиг для VPN-узла."_s;
    }
    _report(candidate, fetched);
    if (!provided.ok) co_return AttemptEnd::failed(attempt.hasNext(), u"Не удалось получить VPN-конфиг."_s);

    if (_routing.socialOnlyEnabled()) {
        _setVpnBusyUi(u"Подключаем VPN только для выбранных приложений."_s, u"Подключаем режим соцсетей..."_s);
    } else {
        _setVpnBusyUi(u"Запускаем VPN и проверяем подключение."_s, u"Запускаем VPN..."_s);
    }
    co_await appendCorlixClientLog(u"toggle connect backend start server="_s + candidate.id + u" cfg="_s + ConfigStore::managedConfigPath);
    _setTunnelServer(candidate);
    const std::chrono::milliseconds connectStarted = _context.environment.clock->now();
    VpnBackend *backend = _context.vpnBackend.get();
    // Built per attempt, so the detail names this candidate and says whether another server
    // follows.
    const HandshakeWait waiting = _handshakeWaitDetail(attempt);
    const VpnBackendResult connected = co_await backend->connect(ConfigStore::managedConfigPath, waiting);
    if (!alive) co_return AttemptEnd{};
    // Measured right after the connect returns, before the log write.
    const qint64 connectMs = _millisSince(connectStarted);
    co_await appendCorlixClientLog(u"toggle connect backend server="_s + candidate.id + u" ok="_s + logFlag(connected.ok) + u" message="_s +
                                   connected.message.value_or(QString()));
    // Before the event goes out, which the failed tunnel would swallow.
    if (!connected.ok && attempt.stopsFailedTunnel()) co_await _stopUnconfirmedTunnel(candidate.id, true);
    if (!alive) co_return AttemptEnd{};
    _report(candidate, {u"connect"_s, connected.ok, connected.ok ? std::nullopt : std::optional(u"connect_failed"_s), connected.message,
                        connectMs, details});
    // A failed start syncs the status and, when another candidate remains, shows the fallback
    // label before returning.
    if (!connected.ok) {
        co_await _syncVpnStatus();
        if (!alive) co_return AttemptEnd{};
        if (attempt.hasNext()) {
            _setVpnBusyUi(candidate.title + u" не ответил. Vantrel автоматически пробует следующий доступный вариант."_s, kFallbackLabel);
        }
        co_return AttemptEnd::failed(attempt.hasNext(), connected.message.value_or(u"Не удалось подключить VPN."_s));
    }
    const AttemptEnd end = co_await _connectConfirmed(attempt, alive);
    co_return end;
}

// The candidate is named from the start; past a few seconds without an answer, the detail
// says it is silent and what comes next.
HandshakeWait ConnectionState::_handshakeWaitDetail(const Attempt &attempt) {
    // Weak pointer: a call after the state object is gone does nothing.
    QPointer<ConnectionState> self(this);
    const QString title = vantrelPublicServerTitle(attempt.candidate);
    const QString then =
        attempt.hasNext() ? u" Подождём ещё несколько секунд, потом попробуем другой сервер."_s : u" Подождём ещё несколько секунд."_s;
    return [self, title, then](std::chrono::seconds waited) {
        if (!self) return;
        // With kSilentAfter at 5 s, waited 3 s gives the connecting text, while waited 6 s says
        // the server is silent and adds `then`.
        const QString detail =
            waited < kSilentAfter ? u"Соединяемся с "_s + title + u" и ждём ответа."_s : title + u" пока не отвечает."_s + then;
        // Keeps the current busy label and only replaces the detail.
        self->_setVpnBusyUi(detail, self->vpnBusyLabel());
    };
}

// After the backend reported the tunnel up: confirm it, probe it, and keep it or move on.
QCoro::Task<ConnectionState::AttemptEnd> ConnectionState::_connectConfirmed(Attempt attempt, OwnerGuard alive) {
    // The tunnel is confirmed by a status sync, not by the backend's ok alone.
    const ServerLocation &candidate = attempt.candidate;
    const Json &details = attempt.details;
    _setVpnBusyUi(u"Проверяем подключение и состояние VPN."_s, u"Проверяем статус..."_s);
    co_await _syncVpnStatus();
    if (!alive) co_return AttemptEnd{};
    co_await appendCorlixClientLog(u"toggle connect sync done server="_s + candidate.id + u" vpnEnabled="_s + logFlag(_vpnEnabled));
    if (_vpnEnabled) {
        _report(candidate, {u"connected"_s, true, std::nullopt, u"VPN подключён и подтверждён клиентом."_s, std::nullopt, details});
    } else {
        // The next attempt overwrites the configuration and connects again; after the last
        // one nothing would, and the screen would show no tunnel at all. A mending decides
        // itself when the tunnel goes down.
        if (!attempt.mending) co_await _stopUnconfirmedTunnel(candidate.id, attempt.hasNext());
        if (!alive) co_return AttemptEnd{};
        _report(candidate,
                {u"handshake"_s, false, u"handshake_not_confirmed"_s, u"Туннель не закрепился после запуска."_s, std::nullopt, details});
        co_return AttemptEnd::failed(attempt.hasNext(), u"VPN запустился, но статус не подтвердился."_s);
    }
    // When no probe is required, a confirmed tunnel is accepted as it is.
    if (_shouldRunPostConnectProbe()) {
        _setVpnBusyUi(u"VPN включён. Проверяем, что YouTube открывается."_s, u"Проверяем YouTube..."_s);
        const auto probeRoute = _links.probeRoute;
        const PostConnectProbeResult probe = co_await probeRoute(candidate);
        if (!alive) co_return AttemptEnd{};
        _report(candidate, probeRouteEvent(u"post_connect_probe"_s, probe, u"YouTube route confirmed after VPN connect."_s, details));
        if (!probe.ok) {
            co_await appendCorlixClientLog(u"post connect probe rejected server="_s + candidate.id +
                                           u"; disconnecting before next candidate"_s);
            VpnBackend *backend = _context.vpnBackend.get();
            // The result of this disconnect is not checked; the sync after it decides the shown
            // state.
            co_await backend->disconnect();
            if (!alive) co_return AttemptEnd{};
            co_await _syncVpnStatus();
            if (!alive) co_return AttemptEnd{};
            if (attempt.hasNext()) {
                _setVpnBusyUi(candidate.title + u" поднялся, но не даёт YouTube. Пробуем следующий сервер."_s, kFallbackLabel);
            }
            co_return AttemptEnd::failed(attempt.hasNext(), u"VPN включился, но YouTube не работает. Подключение остановлено."_s);
        }
    }
    co_await appendCorlixClientLog(u"post connect checks accepted tunnel server="_s + candidate.id);
    _startVpnTapCooldown(u"VPN только что включился. Кнопка разблокируется через секунду, чтобы избежать случайного двойного нажатия."_s);
    // The user's choice stays as it was (an automatic choice stays automatic); only a server
    // switch makes the choice follow the server used.
    const bool automaticChoice = _catalogue.selectedServer().autoMode;
    // Only an automatic choice names the server used in the success toast; a chosen server gets
    // the plain text.
    co_return AttemptEnd{
        false, automaticChoice ? u"VPN включён через "_s + vantrelPublicServerTitle(candidate) + u"."_s : u"VPN включён."_s, candidate};
}

}  // namespace vantrel
