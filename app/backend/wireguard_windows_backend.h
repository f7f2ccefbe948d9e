#pragma once
// The tunnel through WireGuard for Windows: the tunnel service WireGuardTunnel$CorlixDev1 is
// installed from the managed configuration, started, confirmed by real handshakes and
// traffic, and removed again on disconnect. Installing and removing need administrator
// rights; without them the backend asks VantrelService over the loopback protocol and only
// watches the result. Every step goes to backend.log.
//
// The confirmation also watches the handshake through the service's reading of the tunnel
// (/health), whatever the rights: a handshake confirms at once, and a tunnel that has had
// none 15 s after it came up is not confirmed (WireGuard has tried three times by then).
// Without that reading (an older service, none at all) the status checks alone decide.
//
// The backend keeps no connection state of its own: the truth is the service and the
// adapter, read anew each time. An operation copies what it needs when it starts and never
// touches the backend after its first wait, so the owner may drop the backend meanwhile.

#include "app/backend/backend_clock.h"
#include "app/backend/vantrel_system_service_client.h"
#include "app/backend/vpn_backend.h"
#include "platform/process_runner.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace vantrel {

class WireGuardWindowsBackend final : public VpnBackend {
public:
    WireGuardWindowsBackend(QString tunnelName, QString wireGuardExePath, std::shared_ptr<BackendClock> clock = BackendClock::timer());

    const QString &tunnelName() const { return _tunnelName; }
    const QString &wireGuardExePath() const { return _wireGuardExePath; }
    const std::optional<QString> &configPath() const { return _configPath; }

    using VpnBackend::connect;
    // Always uses the managed configuration; the argument is there for the interface.
    QCoro::Task<VpnBackendResult> connect(QString configPath, HandshakeWait waiting) override;
    QCoro::Task<VpnBackendResult> disconnect() override;
    QCoro::Task<bool> isConnected() override;
    QCoro::Task<std::optional<TunnelHealth>> tunnelHealth() override;
    // sc config start= auto|demand, through VantrelService when not elevated.
    QCoro::Task<VpnBackendResult> keepTunnelAcrossRestarts(bool keep) override;

    // The first installed wireguard.exe, else the bare name.
    static QString _resolveWireGuardExe();

private:
    // What one connect or disconnect works with, copied from the backend when it starts.
    struct Operation {
        QString wireGuardExe;
        QString configPath;
        std::shared_ptr<BackendClock> clock;
        HandshakeWait waiting;
        // When the tunnel's installation began: a handshake since then is this tunnel's,
        // even one that came while the service was still starting.
        std::chrono::milliseconds installStarted{0};
    };

    static QCoro::Task<VpnBackendResult> _connectSteps(Operation operation);
    static QCoro::Task<std::optional<VpnBackendResult>> _installThroughService(Operation operation, bool replacesRunningTunnel);
    static QCoro::Task<> _installDirectly(Operation operation, bool serviceExisted);
    static QCoro::Task<> _removeAfterFailedStart(Operation operation);
    static QCoro::Task<VpnBackendResult> _verifyConnect(Operation operation);

    static QCoro::Task<VpnBackendResult> _disconnectSteps(Operation operation);
    static QCoro::Task<std::optional<VpnBackendResult>> _removeThroughService();
    static QCoro::Task<> _removeDirectly(Operation operation);

    // Through the command interpreter, no time-out; a program that cannot be found is the
    // interpreter's failure (exit code 9009), not an error of the caller.
    static QCoro::Task<ProcessResult> _run(QString executable, QStringList arguments);
    static QCoro::Task<ProcessResult> _setTunnelServiceManualStart();
    // sc config WireGuardTunnel$CorlixDev1 start= <type>
    static QCoro::Task<ProcessResult> _setTunnelServiceStartType(QString type);
    // sc <verb> WireGuardTunnel$CorlixDev1
    static QCoro::Task<ProcessResult> _runSc(QString verb);
    // An `sc queryex` answer that shows the tunnel service running.
    static bool _reportsRunning(const ProcessResult &queryex);
    // wireguard.exe /installtunnelservice <config> or /uninstalltunnelservice CorlixDev1
    static QCoro::Task<ProcessResult> _runWireGuard(QString wireGuardExe, QString verb, QString value);

    // Adapter teardown is WireGuard's: nothing is touched, the checks only wait for it.
    static ProcessResult _cleanupLingeringAdapter(bool elevated);
    static QCoro::Task<bool> _waitForAdapterCleanup(std::shared_ptr<BackendClock> clock);
    static QCoro::Task<QString> _queryAdapterState();
    static QString _adapterStateScript();
    // Logs the service's process id only; no process is ever ended.
    static QCoro::Task<> _forceKillServicePid();
    static QCoro::Task<std::optional<qint64>> _queryServicePid();

    static void log(const QString &text);
    static QCoro::Task<bool> isAdmin();
    static QCoro::Task<> prepareConfigForService(QString configPath);
    static QCoro::Task<bool> waitRunning(std::shared_ptr<BackendClock> clock, int loops = 60);
    static QCoro::Task<bool> waitStopped(std::shared_ptr<BackendClock> clock, int loops = 40);

    Operation _snapshot() const;
    static QString _serviceName();
    static QString _serviceUnreachableMessage();
    // The message of a reply in which the service refused the caller (another user's
    // tunnel or configuration); none for any other reply.
    static std::optional<QString> _refusedCallerMessage(const internal::VantrelSystemServiceResponse &reply);

    QString _tunnelName;
    QString _wireGuardExePath;
    std::optional<QString> _configPath;
    std::shared_ptr<BackendClock> _clock;
};

}  // namespace vantrel
