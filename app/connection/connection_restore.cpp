// Mending a dead tunnel, as the health monitor asks: the same server once with the
// configuration in place, then the candidates as the button orders them, each through the
// button's own attempt (configuration, tunnel, confirmation, probe, route events), for at
// most kRestoreRounds rounds. A dead full tunnel swallows the API's requests too, so each
// further candidate takes the configuration kept for it; only where none is kept does the
// tunnel go down so that one can be fetched (the time traffic then flows outside the tunnel
// is logged). Giving up takes the tunnel down and says so; a press of the button stops the
// mending after its current step and takes the tunnel down. The route events of the mending
// are held back until it ends (held_route_events.h).

#include "app/connection/connection_state.h"

#include "app/foundation/client_log.h"

#include <QPointer>

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

constexpr int kRestoreRounds = 2;
const QString kRestoreLabel = u"Восстанавливаем подключение..."_s;

QString describeLoss(const ConnectionState::HealthLoss &loss) {
    if (!loss.health) return u"verdict=none"_s;
    const TunnelHealth &health = *loss.health;
    return u"verdict="_s + tunnelVerdictName(health.verdict) + u" handshakeAge="_s +
           (health.handshakeAgeSeconds ? QString::number(*health.handshakeAgeSeconds) : u"null"_s) + u" rxStalled="_s +
           QString::number(health.rxStalledSeconds);
}

Json lossDetails(const ConnectionState::HealthLoss &loss) {
    Json details{{"trigger", utf8(loss.trigger)}};
    if (loss.health) {
        details["verdict"] = utf8(tunnelVerdictName(loss.health->verdict));
        details["handshakeAgeSeconds"] = loss.health->handshakeAgeSeconds ? Json(*loss.health->handshakeAgeSeconds) : Json(nullptr);
        details["rxStalledSeconds"] = loss.health->rxStalledSeconds;
    }
    return details;
}

ProvisionedConfigResult notProvided(QString reason) {
    return {false, std::move(reason), std::nullopt};
}

}  // namespace

struct ConnectionState::RestoreRun {
    HealthLoss loss;
    ServerLocation lost;  // the server whose tunnel died
    std::chrono::milliseconds started{0};
    bool stopRequested = false;
    bool tunnelMayBeUp = true;  // the API is out of reach while it is
    std::optional<std::chrono::milliseconds> tunnelDownSince;
    std::optional<ServerLocation> restoredThrough;
    int rounds = 0;
};

QCoro::Task<> ConnectionState::_restoreConnection(HealthLoss loss) {
    if (!_vpnEnabled || vpnBusyOrCoolingDown() || _restoring) co_return;
    const ServerLocation lost = _tunnelServer.value_or(_catalogue.selectedServer());
    auto run = std::make_shared<RestoreRun>();
    run->loss = std::move(loss);
    run->lost = lost;
    run->started = _context.environment.clock->now();
    _restoring = run;
    const QString lostLine = u"health lost server="_s + lost.id + u" trigger="_s + run->loss.trigger + u" reason="_s + run->loss.errorCode +
                             u" "_s + describeLoss(run->loss);
    co_await appendCorlixClientLog(lostLine);
    // The dead tunnel swallows the API's requests: the mending's events wait until it is
    // mended or down.
    _reports.hold();
    _report(lost, {u"health_lost"_s, false, run->loss.errorCode, u"Туннель перестал отвечать."_s, std::nullopt, lossDetails(run->loss)});

    const QString title = vantrelPublicServerTitle(lost);
    Control mending = _control;
    mending.reconnecting = true;
    mending.label = kRestoreLabel;
    mending.detail = title + u" перестал отвечать. Vantrel сам ищет рабочий сервер, нажимать ничего не нужно."_s;
    mending.healthNotice.reset();
    _setControl(mending);
    _context.toast(u"Связь с "_s + title + u" пропала. Переподключаемся..."_s);
    emit vpnNotice(u"Связь с VPN-сервером пропала. Переподключаемся..."_s);

    UserOperation restore{u"health restore"_s, u"Ошибка переподключения: "_s, [this] {
                              _restoring.reset();
                              _reports.release();
                              _clearVpnBusyUi();
                          }};
    UserOperationBody body = [this, run](OwnerGuard alive) { return _restore(run, alive); };
    co_await runUserOperation(_context, this, std::move(restore), std::move(body));
}

QCoro::Task<> ConnectionState::_restore(std::shared_ptr<RestoreRun> run, OwnerGuard alive) {
    for (int round = 1; round <= kRestoreRounds && !run->restoredThrough && !run->stopRequested; ++round) {
        co_await _restoreRound(run, round, alive);
        if (!alive) co_return;
    }
    co_await _restoreEnds(run, alive);
}

// The first round starts with the lost server on the configuration in place.
QCoro::Task<> ConnectionState::_restoreRound(std::shared_ptr<RestoreRun> run, int round, OwnerGuard alive) {
    QList<ServerLocation> candidates = _connectCandidatesForCurrentSelection(_candidateInputs());
    if (round == 1) {
        const QString lostId = run->lost.id;
        candidates.removeIf([&lostId](const ServerLocation &server) { return server.id == lostId; });
        candidates.prepend(run->lost);
    }
    run->rounds = round;
    const int of = int(candidates.size());
    co_await appendCorlixClientLog(u"health restore round %1/%2 candidates=%3"_s.arg(round).arg(kRestoreRounds).arg(of));
    if (!alive) co_return;
    _report(run->lost, {u"reconnect"_s, true, std::nullopt, std::nullopt, std::nullopt, Json{{"round", round}, {"candidates", of}}});

    const bool autoMode = _catalogue.selectedServer().autoMode;
    for (int i = 0; i < of && !run->stopRequested; ++i) {
        Json details = connectEventDetails(i + 1, of, autoMode);
        details["reconnect"] = true;
        details["round"] = round;
        Attempt attempt{candidates.at(i), i + 1, of, std::move(details), true};
        const bool inPlace = round == 1 && i == 0;
        ConfigSource config = [this, run, inPlace](ServerLocation candidate) -> QCoro::Task<ProvisionedConfigResult> {
            if (inPlace) co_return ProvisionedConfigResult{true, std::nullopt, candidate};
            const ProvisionedConfigResult provided = co_await _restoreConfig(run, candidate);
            co_return provided;
        };
        const AttemptEnd end = co_await _connectAttempt(std::move(attempt), std::move(config), alive);
        if (!alive) co_return;
        if (end.tunnel) {
            run->restoredThrough = end.tunnel;
            co_return;
        }
    }
}

// The candidate's kept configuration; without one, the tunnel goes down first so that the
// API can be reached.
QCoro::Task<ProvisionedConfigResult> ConnectionState::_restoreConfig(std::shared_ptr<RestoreRun> run, ServerLocation candidate) {
    QPointer<ConnectionState> self(this);
    if (run->stopRequested) co_return notProvided(u"stopped"_s);
    if (run->tunnelMayBeUp) {
        const auto provisionKept = _links.provisionKept;
        ProvisionedConfigResult kept = notProvided(QString());
        if (provisionKept) kept = co_await provisionKept(candidate);
        if (kept.ok || !self || run->stopRequested) co_return kept;
        co_await appendCorlixClientLog(u"health restore takes the tunnel down to fetch a configuration server="_s + candidate.id);
        if (!self) co_return notProvided(QString());
        VpnBackend *backend = _context.vpnBackend.get();
        const VpnBackendResult down = co_await backend->disconnect();
        if (!self || run->stopRequested) co_return notProvided(u"stopped"_s);
        run->tunnelMayBeUp = !down.ok;
        if (down.ok) run->tunnelDownSince = _context.environment.clock->now();
    }
    const auto provision = _links.provision;
    const ProvisionedConfigResult fetched = co_await provision(candidate);
    if (fetched.ok) run->tunnelMayBeUp = true;  // the attempt brings a tunnel up next
    co_return fetched;
}

QCoro::Task<> ConnectionState::_restoreEnds(std::shared_ptr<RestoreRun> run, OwnerGuard alive) {
    const qint64 tookMs = _millisSince(run->started);
    Json details{{"rounds", run->rounds}};
    if (run->tunnelDownSince) details["unprotectedMs"] = _millisSince(*run->tunnelDownSince);
    if (run->restoredThrough) {
        const QString title = vantrelPublicServerTitle(*run->restoredThrough);
        const QString restoredLine = u"health restored server="_s + run->restoredThrough->id + u" ms="_s + QString::number(tookMs);
        co_await appendCorlixClientLog(restoredLine);
        if (!alive) co_return;
        _report(*run->restoredThrough, {u"reconnected"_s, true, std::nullopt, std::nullopt, tookMs, details});
        // The notice goes out with the state it announces.
        _clearVpnBusyUi();
        _context.toast(u"Подключение восстановлено через "_s + title + u"."_s);
        emit vpnNotice(u"Подключение восстановлено через "_s + title + u"."_s);
        co_return;
    }
    const bool stopped = run->stopRequested;
    const QString endLine = u"health restore "_s + (stopped ? u"stopped by the user"_s : u"gave up"_s) + u" rounds="_s +
                            QString::number(run->rounds) + u" ms="_s + QString::number(tookMs);
    co_await appendCorlixClientLog(endLine);
    if (!alive) co_return;
    VpnBackend *backend = _context.vpnBackend.get();
    const VpnBackendResult down = co_await backend->disconnect();
    if (!alive) co_return;
    co_await _syncVpnStatus();
    if (!alive) co_return;
    const QString code = stopped ? u"reconnect_stopped"_s : u"reconnect_gave_up"_s;
    _report(run->lost, {u"reconnect_failed"_s, false, code, down.message, tookMs, details});
    if (stopped) {
        _links.cancelFreeAdSessionTimer();
        _startVpnTapCooldown(u"VPN только что выключился. Кнопка разблокируется через секунду, чтобы состояние успело обновиться."_s);
        _context.toast(u"VPN выключен."_s);
        co_return;
    }
    _clearVpnBusyUi();
    _context.toast(u"Не удалось восстановить подключение: серверы не отвечают. VPN выключен, попробуй подключиться позже."_s);
    emit vpnNotice(u"Не удалось восстановить подключение. VPN выключен."_s);
}

void ConnectionState::_stopRestore() {
    if (!_restoring || _restoring->stopRequested) return;
    _restoring->stopRequested = true;
    startDetached(u"health restore stop"_s, appendCorlixClientLog(u"health restore stop requested by the user"_s));
    Control stopping = _control;
    stopping.busy = true;
    stopping.label = u"Отключаем VPN..."_s;
    stopping.detail = u"Останавливаем переподключение и снимаем VPN."_s;
    _setControl(stopping);
}

}  // namespace vantrel
