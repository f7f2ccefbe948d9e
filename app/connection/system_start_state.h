#pragma once
// What Vantrel does around the system's start: three rows of the settings tab.
// - Start with the system: the per-user autostart entry (platform/host/autostart_entry.h)
//   that starts the runner hidden at log-on ("--background"). The entry itself is the
//   setting: the row shows what is there now, read when the shell starts, when it returns
//   to the foreground and when the settings tab is shown, so an entry removed by hand
//   reads as off.
// - Connect on start (a preference): when the runner was started by the system and this is
//   on, the bootstrap passes the session gate with the stored account, and once the
//   pending action of the last run is dealt with, the VPN button's connect runs unless the
//   tunnel is already up (or a pending disconnect is still waiting).
// - Keep the VPN on across restarts (a preference): whenever the tunnel comes up while this
//   is on, the tunnel service is set to start with the system, so it is up again after a
//   restart before anyone logs on; turning it off sets it back to start on demand. Every
//   connect installs the tunnel service on demand and a disconnect removes it, so nothing
//   is left to change after a disconnect.

#include "app/connection/connection_state.h"
#include "app/foundation/qt_property.h"
#include "app/shell/shell_context.h"
#include "app/state/prefs.h"

#include <QtQml/qqmlregistration.h>
#include <QCoroTask>
#include <QObject>

namespace vantrel {

class SystemStartState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the shell makes its concerns")
    // Whether the autostart entry is there, as last read.
    VANTREL_PROPERTY(bool, startWithSystem, _setStartWithSystem)
    VANTREL_PROPERTY(bool, connectOnStart, _setConnectOnStart)
    VANTREL_PROPERTY(bool, keepVpnOnAcrossRestarts, _setKeepVpnOnAcrossRestarts)

public:
    SystemStartState(ShellContext &context, ConnectionState &connection, QObject *parent = nullptr);

    void applyPrefs(const Prefs &prefs);
    void storePrefs(Prefs &prefs) const;

    // The rows' switches; each change of a preference is saved with the shell's.
    Q_INVOKABLE void setStartWithSystem(bool on);
    Q_INVOKABLE void setConnectOnStart(bool on);
    Q_INVOKABLE void setKeepVpnOnAcrossRestarts(bool on);
    // Reads the autostart entry afresh.
    Q_INVOKABLE void readStartWithSystem();

    // The connect of a start by the system, after the pending action of the last run.
    QCoro::Task<> _connectAsStartedBySystem();
    // Throws nothing; a refusal is logged and, when `told` names the user's change, shown.
    QCoro::Task<> _keepTunnelAcrossRestarts(bool keep, bool told);

signals:
    void prefsChanged();

private:
    void _onVpnEnabledChanged();

    ShellContext &_context;
    ConnectionState &_connection;
};

}  // namespace vantrel
