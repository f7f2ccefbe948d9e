#pragma once
// The VPN connection of the signed-in shell: the VPN button's connect and disconnect
// (_toggleVpnReal), the server switch that follows a choice in the server picker, the
// tunnel state read into the shell, a pending connect or disconnect carried out after a
// restart, and WireGuard's presence and installation for the VPN screen.
//
// Busy and cool-down are one control record changed through one setter: busy while an
// action or a routing-mode change runs (its label and detail shown as the status), then a
// 2-second cool-down after a successful action that keeps the button locked. A press while
// busy or cooling down only shows a toast.
//
// A tunnel found dead (by the health monitor, connection_health.h) is mended by
// _restoreConnection: the same server once, then the candidates as the button tries them,
// with the button's own attempt. Meanwhile the record is "reconnecting": its label stays,
// the steps show as the detail, and the button stays pressable, because a press then stops
// the mending and takes the tunnel down.
//
// The VPN state the runner shows in its tray (the context's RunnerLink) follows from the
// same record: while busy, the phase the running operation declared (connecting,
// disconnecting, reconnecting), while mending reconnecting; otherwise on or off as last
// read. It is published from the first tunnel-state read on, with the public title of the
// server the tunnel goes through: the candidate this shell last brought it up through (an
// automatic choice names the server reached, also after a fallback), or for a tunnel found
// running the chosen server, none when the choice is automatic.
//
// The work is delegated through ConnectionLinks (provisioning, the probe, route events, the
// elevation test, WireGuard's installation) and the context's tunnel backend, so the
// window, vantrelctl and the tests drive the same orchestration.

#include "app/backend/wireguard_install.h"
#include "app/connection/connect_candidates.h"
#include "app/connection/held_route_events.h"
#include "app/connection/route_events.h"
#include "app/connection/route_probe.h"
#include "app/connection/vpn_screen_texts.h"
#include "app/foundation/operation.h"
#include "app/servers/catalogue_state.h"
#include "app/servers/provisioning_state.h"
#include "app/servers/split_tunnel_state.h"
#include "app/servers/vpn_activity.h"
#include "app/shell/shell_context.h"
#include "app/shell/shell_timer.h"

#include <QtQml/qqmlregistration.h>
#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

// What the connection delegates; the shell wires the real ones (shellConnectionLinks).
struct ConnectionLinks {
    // A configuration for the candidate in the managed file (interactive provisioning).
    std::function<QCoro::Task<ProvisionedConfigResult>(ServerLocation)> provision;
    // The configuration kept for the candidate from an earlier provisioning, put in the
    // managed file without asking the API (which a dead full tunnel cannot reach); not ok
    // when none is kept.
    std::function<QCoro::Task<ProvisionedConfigResult>(ServerLocation)> provisionKept;
    std::function<QCoro::Task<PostConnectProbeResult>(ServerLocation)> probeRoute;
    // The connection starts each report without waiting for it.
    std::function<QCoro::Task<>(ServerLocation, RouteEvent)> reportRouteEvent;
    std::function<QCoro::Task<bool>()> isElevated;
    std::function<void()> cancelFreeAdSessionTimer = [] {};
    std::function<QCoro::Task<WireGuardInstallState>()> probeWireGuard = &probeWireGuardInstall;
    std::function<QCoro::Task<WireGuardInstallResult>()> installWireGuard = &installWireGuardForWindows;
};

// The real links: interactive provisioning, the build's probe targets, route events for the
// context's session (an invalid session only noted).
ConnectionLinks shellConnectionLinks(ShellContext &context, ProvisioningState &provisioning,
                                     std::function<QCoro::Task<>(QString reason, QString source)> noteInvalidSession);

class ConnectionState : public QObject, public VpnActivity {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the shell makes its concerns")
    Q_PROPERTY(bool vpnEnabled READ isVpnEnabled NOTIFY vpnEnabledChanged)
    Q_PROPERTY(bool vpnBusy READ vpnBusy NOTIFY controlChanged)
    Q_PROPERTY(bool vpnTapCooldown READ vpnTapCooldown NOTIFY controlChanged)
    // A dead tunnel is being mended (the button then stops the mending).
    Q_PROPERTY(bool reconnecting READ reconnecting NOTIFY controlChanged)
    // Busy, cooling down or mending: the routing controls ignore taps (the button is
    // disabled too, but while mending, when it stops the mending).
    Q_PROPERTY(bool locked READ vpnBusyOrCoolingDown NOTIFY controlChanged)
    Q_PROPERTY(QString vpnBusyLabel READ vpnBusyLabel NOTIFY controlChanged)
    Q_PROPERTY(QString vpnStatusDetail READ vpnStatusDetail NOTIFY controlChanged)
    // True until a presence check has said otherwise.
    Q_PROPERTY(bool wireGuardInstalled READ wireGuardInstalled NOTIFY wireGuardChanged)
    Q_PROPERTY(bool installingWireGuard READ installingWireGuard NOTIFY wireGuardChanged)
    // The VPN screen's texts for the current state (vpnScreenTexts).
    Q_PROPERTY(QString buttonLabel READ buttonLabel NOTIFY screenChanged)
    Q_PROPERTY(QString buttonIcon READ buttonIcon NOTIFY screenChanged)
    Q_PROPERTY(bool buttonEnabled READ buttonEnabled NOTIFY screenChanged)
    Q_PROPERTY(QString statusHeadline READ statusHeadline NOTIFY screenChanged)
    Q_PROPERTY(QString statusHint READ statusHint NOTIFY screenChanged)
    Q_PROPERTY(QString serverTitle READ serverTitle NOTIFY screenChanged)
    Q_PROPERTY(QString serverSubtitle READ serverSubtitle NOTIFY screenChanged)
    Q_PROPERTY(QString socialOnlyLine READ socialOnlyLine NOTIFY screenChanged)
    Q_PROPERTY(QString protectionLine READ protectionLine NOTIFY screenChanged)

public:
    static constexpr std::chrono::milliseconds kTapCooldown{2000};
    static constexpr std::chrono::milliseconds kPendingActionDelay{500};

    ConnectionState(ShellContext &context, CatalogueState &catalogue, SplitTunnelState &routing, ConnectionLinks links,
                    QObject *parent = nullptr);
    ~ConnectionState() override;

    bool isVpnEnabled() const { return _vpnEnabled; }
    bool vpnBusy() const { return _control.busy; }
    bool vpnTapCooldown() const { return _control.cooldown; }
    bool reconnecting() const { return _control.reconnecting; }
    // The server the tunnel was last brought up through by a connect, while it is up; none
    // after a switch (the choice is that server then) or for a tunnel found already up.
    const std::optional<ServerLocation> &tunnelServer() const { return _tunnelServer; }
    QString vpnBusyLabel() const { return _control.label.value_or(QString()); }
    // The running step's detail, else the cool-down notice, else what the health monitor says.
    QString vpnStatusDetail() const { return _control.detail.value_or(_control.healthNotice.value_or(QString())); }
    bool wireGuardInstalled() const { return !_wireGuardState || _wireGuardState->installed; }
    bool installingWireGuard() const { return _installingWireGuard; }
    const std::optional<WireGuardInstallState> &wireGuardState() const { return _wireGuardState; }
    QString buttonLabel() const { return _screen.buttonLabel; }
    QString buttonIcon() const { return _screen.buttonIcon; }
    bool buttonEnabled() const { return _screen.buttonEnabled; }
    QString statusHeadline() const { return _screen.headline; }
    QString statusHint() const { return _screen.hint; }
    QString serverTitle() const { return _screen.serverTitle; }
    QString serverSubtitle() const { return _screen.serverSubtitle; }
    QString socialOnlyLine() const { return _screen.socialOnlyLine; }
    QString protectionLine() const { return _screen.protectionLine; }
    // The configuration of the running tunnel blocks untunnelled traffic (read at each sync).
    bool leakProtected() const { return _leakProtected; }

    // The VPN button; never waits.
    Q_INVOKABLE void toggleVpn();
    Q_INVOKABLE void installWireGuard();
    Q_INVOKABLE void refreshWireGuardState();

    QCoro::Task<> _toggleVpnReal();
    // True when the choice took effect: kept while no tunnel is up, or the tunnel moved to it.
    QCoro::Task<bool> _selectServerAndReconnectIfNeeded(ServerLocation server);
    QCoro::Task<> _syncVpnStatus() override;
    QCoro::Task<> _handleAppResumed() { return _syncVpnStatus(); }
    QCoro::Task<> _resumePendingVpnActionIfNeeded();
    QCoro::Task<> _refreshWireGuardState();
    QCoro::Task<> _installWireGuard();

    // What the health monitor found, and where (connection_restore.cpp).
    struct HealthLoss {
        QString trigger;    // "watch", "network_change", "resume"
        QString errorCode;  // "tunnel_dead" or "probe_failed"
        std::optional<TunnelHealth> health;
    };
    QCoro::Task<> _restoreConnection(HealthLoss loss);
    // The button's probe through the tunnel (logged under the tunnel's server).
    QCoro::Task<PostConnectProbeResult> _probeCurrentRoute();
    // A line under the status while the VPN is on and idle; none clears it.
    void _setHealthNotice(std::optional<QString> notice);

    void _setVpnBusyUi(const QString &detail, const QString &label);
    // The same, for the first step of an operation: also what the tray says meanwhile.
    void _setVpnBusyUi(VpnPhase activity, const QString &detail, const QString &label);
    void _clearVpnBusyUi();
    void _startVpnTapCooldown(const QString &notice);
    // A sign-out: the cool-down timer stops, and while on screen the busy state goes.
    void _cancelVpnTapCooldown() { _vpnTapCooldownTimer.cancel(); }
    void _dropVpnBusyUi() { _setControl(Control{}); }
    bool _shouldRunPostConnectProbe() const { return !_routing.socialOnlyEnabled(); }

    // VpnActivity, for the routing-mode change.
    bool vpnBusyOrCoolingDown() const override { return _control.busy || _control.cooldown || _control.reconnecting; }
    // A routing-mode change restarts a running tunnel and only rewrites files otherwise.
    void beginVpnBusy(const QString &label, const QString &detail) override {
        _setVpnBusyUi(_vpnEnabled ? VpnPhase::Reconnecting : VpnPhase::Off, detail, label);
    }
    void endVpnBusy() override { _clearVpnBusyUi(); }
    QCoro::Task<bool> vpnEnabled() override;

signals:
    void vpnEnabledChanged();
    void controlChanged();
    void wireGuardChanged();
    void screenChanged();
    // One text per event of the tunnel's health (lost, restored, given up), for a
    // notification outside the window.
    void vpnNotice(const QString &text);

private:
    // The busy and cool-down state; the screen's flags are read from it.
    struct Control {
        bool busy = false;
        bool cooldown = false;
        bool reconnecting = false;                 // busy mending: label kept, the button not locked
        VpnPhase activity = VpnPhase::Connecting;  // what the tray says while busy
        std::optional<QString> label;
        std::optional<QString> detail;
        std::optional<QString> healthNotice;

        bool operator==(const Control &) const = default;
    };
    // One candidate of a connect or a switch, with the details its route events carry.
    struct Attempt {
        ServerLocation candidate;
        int number = 1;  // 1-based
        int of = 1;
        Json details = Json::object();
        // Mending a dead tunnel: a failed candidate's tunnel stays up (traffic stays blocked)
        // and the mending alone decides when the tunnel goes down to fetch a configuration.
        bool mending = false;
        bool hasNext() const { return number < of; }
        bool stopsFailedTunnel() const { return hasNext() && !mending; }
    };
    // Where an attempt's configuration comes from.
    using ConfigSource = std::function<QCoro::Task<ProvisionedConfigResult>(ServerLocation)>;
    // How an attempt ended: try the next candidate, or end the operation with a toast.
    struct AttemptEnd {
        bool next = false;
        QString toast;                         // none when the shell has gone
        std::optional<ServerLocation> tunnel;  // the server of the accepted tunnel, checks passed

        static AttemptEnd failed(bool next, QString toast) { return {next, std::move(toast), std::nullopt}; }
    };

    void _setControl(Control next);
    void _refreshScreen();
    void _publishVpnState();
    // The first read tells the tray; later changes tell it as they come.
    void _noteVpnStateRead();
    void _setVpnEnabled(bool enabled);
    // The candidate an attempt is bringing the tunnel up through; a read of no tunnel forgets it.
    void _setTunnelServer(std::optional<ServerLocation> server);
    void _setLeakProtected(bool protectedNow);
    // A candidate's tunnel that was not confirmed. Before the next candidate only a full
    // tunnel goes: it carries every route, so the next configuration could not be fetched
    // around it. After the last candidate any goes, so no traffic is carried by a tunnel the
    // screen does not show.
    QCoro::Task<> _stopUnconfirmedTunnel(QString serverId, bool nextFollows);
    bool _onScreen() const { return _context.alive(); }
    // Sent in the background; held back while a mending runs (held_route_events.h).
    void _report(const ServerLocation &server, RouteEvent event);
    // A server switch while another VPN action runs only shows why; true then.
    bool _refusedWhileBusy();
    // Installs WireGuard, tells the result, checks presence and the tunnel again.
    QCoro::Task<> _installAndRecheck();

    // Connect and disconnect of the VPN button.
    QCoro::Task<> _disconnectBranch(OwnerGuard alive);
    QCoro::Task<> _connectBranch(OwnerGuard alive);
    QCoro::Task<AttemptEnd> _connectAttempt(Attempt attempt, ConfigSource config, OwnerGuard alive);
    QCoro::Task<AttemptEnd> _connectConfirmed(Attempt attempt, OwnerGuard alive);
    // What the busy detail says while the backend waits for the candidate's handshake.
    HandshakeWait _handshakeWaitDetail(const Attempt &attempt);

    // Mending a dead tunnel (connection_restore.cpp).
    struct RestoreRun;
    QCoro::Task<> _restore(std::shared_ptr<RestoreRun> run, OwnerGuard alive);
    QCoro::Task<> _restoreRound(std::shared_ptr<RestoreRun> run, int round, OwnerGuard alive);
    QCoro::Task<ProvisionedConfigResult> _restoreConfig(std::shared_ptr<RestoreRun> run, ServerLocation candidate);
    QCoro::Task<> _restoreEnds(std::shared_ptr<RestoreRun> run, OwnerGuard alive);
    // A press while mending: the mending stops after its current step and takes the tunnel down.
    void _stopRestore();

    // The server switch after the connection is stopped.
    struct SwitchRun;
    QCoro::Task<bool> _switchServer(ServerLocation requested, OwnerGuard alive);
    QCoro::Task<bool> _switchAttempt(SwitchRun &run, Attempt attempt, OwnerGuard alive);
    QCoro::Task<bool> _switchConfirmed(SwitchRun &run, Attempt attempt, OwnerGuard alive);

    CandidateInputs _candidateInputs() const;
    qint64 _millisSince(std::chrono::milliseconds started) const;

    ShellContext &_context;
    CatalogueState &_catalogue;
    SplitTunnelState &_routing;
    ConnectionLinks _links;
    HeldRouteEvents _reports;
    ShellTimer _vpnTapCooldownTimer;

    bool _vpnEnabled = false;
    bool _vpnStateRead = false;  // a tunnel-state read has finished: the tray may be told
    bool _leakProtected = false;
    std::optional<ServerLocation> _tunnelServer;
    Control _control;
    std::optional<WireGuardInstallState> _wireGuardState;
    bool _installingWireGuard = false;
    VpnScreenTexts _screen;
    std::shared_ptr<RestoreRun> _restoring;  // while a mending runs
};

}  // namespace vantrel
