/*
 * Keeps the VPN button's state: the control (busy, cool-down, mending, label, detail, health
 * notice), whether the tunnel is on, which server it runs through, leak protection and the
 * WireGuard install state. Each setter ignores changes while _onScreen is false and signals only a
 * real change. The constructor wires those signals to _refreshScreen, which rebuilds the screen
 * texts, and to _publishVpnState, which tells the runner once the tunnel state has been read.
 * Backend work goes through the ConnectionLinks built by shellConnectionLinks. Every coroutine
 * holds a QPointer and returns after any await that finds the object gone.
 */
#include "app/connection/connection_state.h"

#include "app/backend/leak_protection_rule.h"
#include "app/foundation/client_log.h"
#include "app/foundation/process_elevation.h"

#include <QPointer>

namespace vantrel {

using namespace Qt::StringLiterals;

ConnectionLinks shellConnectionLinks(ShellContext &context, ProvisioningState &provisioning,
                                     std::function<QCoro::Task<>(QString reason, QString source)> noteInvalidSession) {
    // The guarded pointer lets a deviceId call made after the provisioner is destroyed return no
    // id instead of calling into it.
    QPointer<ProvisioningState> provisioner(&provisioning);
    RouteEventReporter::Links reporting;
    reporting.accessToken = context.session.accessToken;
    reporting.api = context.api;
    reporting.deviceId = [provisioner]() -> QCoro::Task<std::optional<QString>> {
        if (!provisioner) co_return std::nullopt;
        const std::optional<QString> id = co_await provisioner->_ensureDeviceId();
        co_return id;
    };
    reporting.noteInvalidSession = std::move(noteInvalidSession);

    ConnectionLinks links;
    links.provision = [&provisioning](ServerLocation server) {
        return provisioning._ensureProvisionedConfigInteractive(std::move(server));
    };
    links.provisionKept = [&provisioning](ServerLocation server) { return provisioning._provisionFromKeptConfig(std::move(server)); };
    links.probeRoute = [](ServerLocation server) { return _probeConnectedTunnelRoute(std::move(server), vantrelProbeTargets()); };
    // The reporter is built once and captured by value, so every route event goes through that
    // captured reporter.
    links.reportRouteEvent = [reporter = RouteEventReporter(std::move(reporting))](ServerLocation server, RouteEvent event) {
        return reporter._reportRouteEvent(std::move(server), std::move(event));
    };
    links.isElevated = &isWindowsProcessElevated;
    return links;
}

ConnectionState::ConnectionState(ShellContext &context, CatalogueState &catalogue, SplitTunnelState &routing, ConnectionLinks links,
                                 QObject *parent)
    : QObject(parent)
    , _context(context)
    , _catalogue(catalogue)
    , _routing(routing)
    , _links(std::move(links))
    , _reports(_links.reportRouteEvent)
    , _vpnTapCooldownTimer(context) {
    // The context's tunnel sync points at this object until the destructor clears it.
    _context.syncTunnelState = [this] { return _syncVpnStatus(); };
    _routing.setVpnActivity(this);
    // A server chosen in the catalogue goes through the select-and-reconnect path.
    _catalogue.setServerChoiceHandler(
        [this](ServerLocation server) -> QCoro::Task<> { co_await _selectServerAndReconnectIfNeeded(std::move(server)); });
    // Each listed signal triggers the same refresh, as does a selection change below.
    for (const auto changed : {&ConnectionState::controlChanged, &ConnectionState::vpnEnabledChanged, &ConnectionState::wireGuardChanged}) {
        connect(this, changed, this, &ConnectionState::_refreshScreen);
    }
    connect(&_catalogue, &CatalogueState::selectionChanged, this, &ConnectionState::_refreshScreen);
    for (const auto changed : {&ConnectionState::controlChanged, &ConnectionState::vpnEnabledChanged}) {
        connect(this, changed, this, &ConnectionState::_publishVpnState);
    }
    connect(&_catalogue, &CatalogueState::selectionChanged, this, &ConnectionState::_publishVpnState);
    // The runner shows each event's notice while its window is hidden.
    connect(this, &ConnectionState::vpnNotice, this, [this](const QString &text) {
        if (_onScreen()) _context.environment.runner->vpnState.notify(text);
    });
    connect(&_routing, &SplitTunnelState::routingChanged, this, &ConnectionState::_refreshScreen);
    // The screen texts are computed once at construction, before any signal fires.
    _refreshScreen();
}

void ConnectionState::_refreshScreen() {
    // Cool-down locks the button like an operation, but only busy shows as busy.
    const bool locked = _control.busy || _control.cooldown;
    const VpnScreenTexts next = vpnScreenTexts({_vpnEnabled, _control.busy, locked, vpnBusyLabel(), vpnStatusDetail(), wireGuardInstalled(),
                                                _catalogue.selectedServer(), _routing.socialOnlyEnabled(), _routing.socialOnlyAppTitles(),
                                                _leakProtected, _control.reconnecting});
    // Identical texts emit nothing, so repeated signals cost no redraw.
    if (next == _screen) return;
    _screen = next;
    emit screenChanged();
}

void ConnectionState::_publishVpnState() {
    // Nothing is published before the first read of the tunnel state, so a default Off is never
    // announced before the real state is known.
    if (!_vpnStateRead || !_onScreen()) return;
    VpnPhase phase = _control.busy ? _control.activity : _vpnEnabled ? VpnPhase::On : VpnPhase::Off;
    // Mending is not a button's operation: it declares no activity, and a press stops it.
    if (_control.reconnecting) phase = _control.busy ? VpnPhase::Disconnecting : VpnPhase::Reconnecting;
    // The automatic entry is no server: a tunnel found running under it goes unnamed.
    const ServerLocation server = _tunnelServer.value_or(_catalogue.selectedServer());
    const QString title = phase == VpnPhase::Off || server.autoMode ? QString() : vantrelPublicServerTitle(server);
    _context.environment.runner->vpnState.publish(phase, title);
}

ConnectionState::~ConnectionState() {
    _context.syncTunnelState = nullptr;
}

void ConnectionState::toggleVpn() {
    startDetached(u"_toggleVpnReal"_s, _toggleVpnReal());
}

void ConnectionState::installWireGuard() {
    if (_installingWireGuard) return;
    startUserOperation(_context, this, {u"_installWireGuard"_s, {}, {}}, [this](OwnerGuard) { return _installWireGuard(); });
}

void ConnectionState::refreshWireGuardState() {
    startUserOperation(_context, this, {u"_refreshWireGuardState"_s, {}, {}}, [this](OwnerGuard) { return _refreshWireGuardState(); });
}

// -- busy state and cool-down ------------------------------------------------------------------

void ConnectionState::_setControl(Control next) {
    // Both the off-screen gate and the equality check keep controlChanged from firing for nothing.
    if (!_onScreen() || next == _control) return;
    _control = std::move(next);
    emit controlChanged();
}

void ConnectionState::_setVpnBusyUi(VpnPhase activity, const QString &detail, const QString &label) {
    Control next = _control;
    next.activity = activity;
    next.busy = true;
    next.label = label;
    next.detail = detail;
    // A new busy step replaces any health notice that was showing.
    next.healthNotice.reset();
    _setControl(next);
}

// While mending, the steps of its attempts change only the detail (the label says what goes
// on), and nothing once the mending is being stopped.
void ConnectionState::_setVpnBusyUi(const QString &detail, const QString &label) {
    Control next = _control;
    if (next.reconnecting && next.busy) return;
    if (!next.reconnecting) {
        next.busy = true;
        next.label = label;
    }
    next.detail = detail;
    next.healthNotice.reset();
    _setControl(next);
}

// The cool-down notice stays until the cool-down ends.
void ConnectionState::_clearVpnBusyUi() {
    Control next = _control;
    next.busy = false;
    next.reconnecting = false;
    next.label.reset();
    if (!next.cooldown) next.detail.reset();
    _setControl(next);
}

void ConnectionState::_setHealthNotice(std::optional<QString> notice) {
    Control next = _control;
    next.healthNotice = std::move(notice);
    _setControl(next);
}

void ConnectionState::_startVpnTapCooldown(const QString &notice) {
    // A new cool-down cancels the running timer, so only the latest one ends the lock.
    _vpnTapCooldownTimer.cancel();
    if (!_onScreen()) return;
    Control next = _control;
    next.cooldown = true;
    next.detail = notice;
    _setControl(next);
    _vpnTapCooldownTimer.start(kTapCooldown, [this] {
        Control ended = _control;
        ended.cooldown = false;
        // A busy operation's detail outlives the cool-down and only the cool-down's own notice is
        // cleared.
        if (!ended.busy) ended.detail.reset();
        _setControl(ended);
    });
}

// -- tunnel state ------------------------------------------------------------------------------

void ConnectionState::_setVpnEnabled(bool enabled) {
    // The tunnel server is cleared on any switch-off, before the equality check, even when the
    // flag is already false.
    if (!enabled) _setTunnelServer(std::nullopt);
    if (!_onScreen() || enabled == _vpnEnabled) return;
    _vpnEnabled = enabled;
    emit vpnEnabledChanged();
}

void ConnectionState::_setTunnelServer(std::optional<ServerLocation> server) {
    if (!_onScreen() || server == _tunnelServer) return;
    _tunnelServer = std::move(server);
    // A new tunnel server changes only the published title, not the screen texts.
    _publishVpnState();
}

void ConnectionState::_setLeakProtected(bool protectedNow) {
    if (!_onScreen() || protectedNow == _leakProtected) return;
    _leakProtected = protectedNow;
    _refreshScreen();
}

// Whether leak protection is in force is read from what the tunnel runs with, not from
// the setting: a tunnel started before the setting changed keeps its configuration.
QCoro::Task<> ConnectionState::_syncVpnStatus() {
    // When WireGuard is known to be missing, the VPN is off without asking the backend. An unknown
    // install state still asks.
    if (_wireGuardState && !_wireGuardState->installed) {
        _setVpnEnabled(false);
        _setLeakProtected(false);
        _noteVpnStateRead();
        co_return;
    }
    QPointer<ConnectionState> self(this);
    VpnBackend *backend = _context.vpnBackend.get();
    // Without a backend the state is left unread, so nothing is published yet.
    if (!backend) co_return;
    const bool connected = co_await backend->isConnected();
    if (!self) co_return;
    _setVpnEnabled(connected);
    // Leak protection counts only while connected.
    _setLeakProtected(connected && vantrelConfigFileBlocksUntunnelled(ConfigStore::managedConfigPath));
    _noteVpnStateRead();
}

void ConnectionState::_noteVpnStateRead() {
    // Only the first read publishes from here. Later changes publish through the signal
    // connections.
    if (std::exchange(_vpnStateRead, true)) return;
    _publishVpnState();
}

QCoro::Task<> ConnectionState::_stopUnconfirmedTunnel(QString serverId, bool nextFollows) {
    // With social-only routing on and another candidate to follow, the tunnel is left up and
    // nothing is logged or stopped.
    if (nextFollows && _routing.socialOnlyEnabled()) co_return;
    QPointer<ConnectionState> self(this);
    const QString why = nextFollows ? u"stopping the full tunnel before next candidate"_s : u"stopping it after the last candidate"_s;
    co_await appendCorlixClientLog(u"connect not confirmed server="_s + serverId + u"; "_s + why);
    VpnBackend *backend = _context.vpnBackend.get();
    co_await backend->disconnect();
    if (self) co_await _syncVpnStatus();
}

QCoro::Task<PostConnectProbeResult> ConnectionState::_probeCurrentRoute() {
    const auto probeRoute = _links.probeRoute;
    // The probe targets the server the tunnel runs through, else the selected one.
    const ServerLocation server = _tunnelServer.value_or(_catalogue.selectedServer());
    const PostConnectProbeResult probe = co_await probeRoute(server);
    co_return probe;
}

bool ConnectionState::_refusedWhileBusy() {
    // Only a busy control refuses a press. Cool-down is not checked here.
    if (!_control.busy) return false;
    _context.toast(u"Vantrel уже переключает подключение. Подожди пару секунд."_s);
    return true;
}

QCoro::Task<bool> ConnectionState::vpnEnabled() {
    co_return _vpnEnabled;
}

void ConnectionState::_report(const ServerLocation &server, RouteEvent event) {
    _reports.add(server, std::move(event));
}

CandidateInputs ConnectionState::_candidateInputs() const {
    return {_catalogue.servers(), _catalogue.selectedServer(), _catalogue.routeDecision()};
}

qint64 ConnectionState::_millisSince(std::chrono::milliseconds started) const {
    return (_context.environment.clock->now() - started).count();
}

// -- pending action ------------------------------------------------------------------------------

QCoro::Task<> ConnectionState::_resumePendingVpnActionIfNeeded() {
    QPointer<ConnectionState> self(this);
    const PendingVpnActionStore store = _context.pendingVpnActionStore;
    const std::optional<QString> action = co_await store.read();
    // A missing or empty stored action ends this with nothing done.
    if (!self || !action || action->isEmpty()) co_return;
    co_await appendCorlixClientLog(u"resume pending start action="_s + *action);
    const auto isElevated = _links.isElevated;
    const bool elevated = co_await isElevated();
    if (!self) co_return;
    co_await appendCorlixClientLog(u"resume pending elevated="_s + logFlag(elevated) + u" action="_s + *action + u" vpnEnabled="_s +
                                   logFlag(_vpnEnabled));
    // Without elevation the action waits for a start that can carry it out.
    if (!elevated) co_return;
    // The action is cleared only once elevation is confirmed, so an unelevated start leaves it
    // stored for a later one.
    co_await store.clear();
    co_await appendCorlixClientLog(u"resume pending cleared action="_s + *action);
    if (!self || !_onScreen()) co_return;
    const std::shared_ptr<ScreenClock> clock = _context.environment.clock;
    co_await clock->sleep(kPendingActionDelay);
    if (!self || !_onScreen()) co_return;
    // Decided on the tunnel as it is now, not on a start-up sync that may not have answered.
    co_await _syncVpnStatus();
    if (!self || !_onScreen()) co_return;
    // Example: connect while off, or disconnect while on, toggles. Connect while already on, or
    // any other text, does nothing.
    const bool wanted = *action == u"connect"_s ? !_vpnEnabled : *action == u"disconnect"_s && _vpnEnabled;
    if (!wanted) co_return;
    co_await appendCorlixClientLog(u"resume pending invoking "_s + *action);
    co_await _toggleVpnReal();
}

// -- WireGuard -------------------------------------------------------------------------------------

QCoro::Task<> ConnectionState::_refreshWireGuardState() {
    QPointer<ConnectionState> self(this);
    const auto probe = _links.probeWireGuard;
    const WireGuardInstallState state = co_await probe();
    if (!self || !_onScreen()) co_return;
    _wireGuardState = state;
    emit wireGuardChanged();
}

QCoro::Task<> ConnectionState::_installWireGuard() {
    // The flag is checked again because the operation body runs after installWireGuard's own
    // check.
    if (_installingWireGuard) co_return;
    _installingWireGuard = true;
    emit wireGuardChanged();
    QPointer<ConnectionState> self(this);
    const Caught<void> done = co_await catching(_installAndRecheck());
    if (!self) co_return;
    // The flag clears before a failure is rethrown, so the screen leaves the installing state on
    // error too. If the object is gone, the error is dropped.
    _installingWireGuard = false;
    emit wireGuardChanged();
    if (!done) std::rethrow_exception(done.error);
}

QCoro::Task<> ConnectionState::_installAndRecheck() {
    QPointer<ConnectionState> self(this);
    const auto install = _links.installWireGuard;
    const WireGuardInstallResult result = co_await install();
    if (!self) co_return;
    _context.toast(result.message);
    // The install state is read before the sync because _syncVpnStatus turns the VPN off when that
    // state says WireGuard is missing.
    co_await _refreshWireGuardState();
    if (!self) co_return;
    co_await _syncVpnStatus();
}

}  // namespace vantrel
