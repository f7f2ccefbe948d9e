#pragma once
// The health monitor of the signed-in shell. WireGuard never says that a tunnel is down, so
// while the VPN is on and no operation runs, the monitor asks the privileged service every
// kRound how the tunnel is doing (a loopback request through the backend, no child process)
// and acts on its verdict:
//   healthy  nothing;
//   suspect  the button's probe through the tunnel confirms it: a probe that passes, or a
//            tunnel that has answered meanwhile, is healthy; a failed probe is a lost tunnel
//            once the service calls it dead (or cannot tell), else the next round looks again;
//   dead     a lost tunnel.
// A lost tunnel is mended by the connection (ConnectionState::_restoreConnection), which
// tells the user. A change of the network the service saw, and the app's return (its
// resume hook) with a handshake older than a session, are checked at once with the probe
// instead of waiting for the verdict. Without the service's answer (an older service, none
// at all) the monitor does nothing, and a healthy tunnel, idle or busy, is never disturbed.

#include "app/connection/connection_state.h"
#include "app/shell/shell_context.h"
#include "app/shell/shell_timer.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

namespace vantrel {

class ConnectionHealth : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kRound{2000};
    // A handshake older than a session (WireGuard's 180 s) proves nothing after a return.
    static constexpr qint64 kFreshHandshakeSeconds = 180;
    // After a failed probe, rounds wait this many times for the service to call the tunnel
    // dead or healthy before it is taken as lost anyway.
    static constexpr int kRoundsAwaitingVerdict = 15;

    ConnectionHealth(ShellContext &context, ConnectionState &connection, QObject *parent = nullptr);

    // The app came back to the foreground or from sleep: a round at once.
    void appResumed();

    // One round, started by the timer ("watch") or the resume hook ("resume"); a round that
    // is still running makes this one nothing.
    QCoro::Task<> _checkConnectionHealth(QString trigger);

private:
    bool _watching() const;
    void _scheduleRound();
    QCoro::Task<> _judge(TunnelHealth health, QString trigger);
    // The button's probe; false when the tunnel is lost, true when it turns out healthy after
    // all or is left to the next rounds, which then wait for the service's verdict.
    QCoro::Task<bool> _confirmedHealthy(TunnelHealth health, QString trigger);
    // The service's count as the tunnel comes up (or is mended) is what a change is measured
    // from: taken at once, not by the first round that watches, which may come after a
    // change and fold it in.
    QCoro::Task<> _baselineNetworkChanges();

    ShellContext &_context;
    ConnectionState &_connection;
    ShellTimer _roundTimer;
    std::optional<quint64> _networkChanges;  // the service's count when last seen, while the tunnel is up
    bool _checking = false;
    // A probe failed while the service still called the tunnel suspect: the next rounds wait
    // for its verdict instead of probing again, so a dead tunnel is mended as soon as it says so.
    std::optional<int> _roundsAwaitingVerdict;
};

}  // namespace vantrel
