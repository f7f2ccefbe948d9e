/*
 * Backs the three system-start settings. The autostart entry is read from and written to the host
 * directly, while the two preferences live in properties, are copied to and from Prefs, and are
 * announced through prefsChanged for saving. The constructor subscribes to the connection's
 * vpnEnabledChanged, so a tunnel coming up while keep-across-restarts is on sets the tunnel
 * service to start with the system. It also reads the autostart entry once.
 * _connectAsStartedBySystem runs the start-time connect only after the connection has handled its
 * pending action.
 */
#include "app/connection/system_start_state.h"

#include "app/foundation/client_log.h"
#include "platform/host/autostart_entry.h"

#include <QPointer>

namespace vantrel {

using namespace Qt::StringLiterals;

SystemStartState::SystemStartState(ShellContext &context, ConnectionState &connection, QObject *parent)
    : QObject(parent), _context(context), _connection(connection) {
    connect(&_connection, &ConnectionState::vpnEnabledChanged, this, &SystemStartState::_onVpnEnabledChanged);
    readStartWithSystem();
}

void SystemStartState::applyPrefs(const Prefs &prefs) {
    // Uses the private setters, so loading preferences emits no prefsChanged and does not touch
    // the tunnel service.
    _setConnectOnStart(prefs.connectOnStart);
    _setKeepVpnOnAcrossRestarts(prefs.keepVpnOnAcrossRestarts);
}

void SystemStartState::storePrefs(Prefs &prefs) const {
    prefs.connectOnStart = _connectOnStart;
    prefs.keepVpnOnAcrossRestarts = _keepVpnOnAcrossRestarts;
}

void SystemStartState::readStartWithSystem() {
    if (_context.alive()) _setStartWithSystem(host::readAutostartCommand().has_value());
}

void SystemStartState::setStartWithSystem(bool on) {
    // Converted before the operation starts, so the lambda captures its own std::string of the
    // runner's program path.
    const std::string program = _context.environment.runner->program.toStdString();
    UserOperation change{u"start with system"_s, u"Ошибка автозапуска: "_s, {}};
    startUserOperation(_context, this, std::move(change), [this, on, program](OwnerGuard alive) -> QCoro::Task<> {
        const bool done = on ? host::writeAutostartEntry(program) : host::removeAutostartEntry();
        co_await appendCorlixClientLog(u"start with system on="_s + logFlag(on) + u" ok="_s + logFlag(done));
        if (!alive) co_return;
        // Re-reads the entry after success as well as failure, so the row shows what the host
        // actually holds.
        readStartWithSystem();
        if (!done) {
            _context.toast(on ? u"Не получилось включить запуск Vantrel вместе с системой."_s
                              : u"Не получилось выключить запуск Vantrel вместе с системой."_s);
        }
    });
}

void SystemStartState::setConnectOnStart(bool on) {
    // A value equal to the current one is ignored, so a repeated set from QML triggers no save.
    if (!_context.alive() || on == _connectOnStart) return;
    _setConnectOnStart(on);
    emit prefsChanged();
}

// On: only a tunnel that is up has a start type worth keeping, the next connect sets it
// otherwise. Off: back to demand whatever the app thinks of the tunnel right now.
void SystemStartState::setKeepVpnOnAcrossRestarts(bool on) {
    if (!_context.alive() || on == _keepVpnOnAcrossRestarts) return;
    _setKeepVpnOnAcrossRestarts(on);
    emit prefsChanged();
    // Turning the preference on with no tunnel up only stores it; turning it off always resets the
    // start type.
    if (on && !_connection.isVpnEnabled()) return;
    UserOperation change{u"keep tunnel across restarts"_s, u"Ошибка настройки VPN после перезагрузки: "_s, {}};
    // told is true here, so a refusal is shown to the user, unlike the automatic call from
    // _onVpnEnabledChanged.
    startUserOperation(_context, this, std::move(change), [this, on](OwnerGuard) { return _keepTunnelAcrossRestarts(on, true); });
}

void SystemStartState::_onVpnEnabledChanged() {
    // Reacts only while the preference is on and the tunnel is up; a tunnel going down leaves the
    // start type alone.
    if (!_keepVpnOnAcrossRestarts || !_connection.isVpnEnabled()) return;
    startDetached(u"_keepTunnelAcrossRestarts"_s, _keepTunnelAcrossRestarts(true, false));
}

QCoro::Task<> SystemStartState::_keepTunnelAcrossRestarts(bool keep, bool told) {
    QPointer<SystemStartState> self(this);
    VpnBackend *backend = _context.vpnBackend.get();
    if (!backend) co_return;
    const VpnBackendResult result = co_await backend->keepTunnelAcrossRestarts(keep);
    co_await appendCorlixClientLog(u"keep tunnel across restarts keep="_s + logFlag(keep) + u" ok="_s + logFlag(result.ok) +
                                   u" message="_s + result.message.value_or(QString()));
    // Toasts only for a failure of the user's own change, and only while the object and shell
    // still exist; for example, an automatic keep=true that fails is only logged.
    if (!self || !_context.alive() || result.ok || !told) co_return;
    const QString failed = keep ? u"Не получилось сделать так, чтобы VPN поднимался после перезагрузки. "_s
                                : u"Не получилось отменить подъём VPN после перезагрузки. "_s;
    _context.toast(failed + result.message.value_or(QString()));
}

QCoro::Task<> SystemStartState::_connectAsStartedBySystem() {
    QPointer<SystemStartState> self(this);
    co_await _connection._resumePendingVpnActionIfNeeded();
    if (!self || !_context.alive()) co_return;
    const PendingVpnActionStore pending = _context.pendingVpnActionStore;
    const std::optional<QString> action = co_await pending.read();
    if (!self || !_context.alive()) co_return;
    // The last run's wish to be off stands until a start that can carry it out.
    if (action == u"disconnect"_s) {
        co_await appendCorlixClientLog(u"connect on start skipped pending=disconnect"_s);
        co_return;
    }
    // The status is synced, so a tunnel already running at this point is not connected a second
    // time.
    co_await _connection._syncVpnStatus();
    if (!self || !_context.alive()) co_return;
    if (_connection.isVpnEnabled()) {
        co_await appendCorlixClientLog(u"connect on start skipped vpnEnabled=true"_s);
        co_return;
    }
    co_await appendCorlixClientLog(u"connect on start invoking connect"_s);
    // Goes through the same path as the VPN button, including its busy and cooldown refusals.
    co_await _connection._toggleVpnReal();
}

}  // namespace vantrel
