#pragma once
// The VPN state as the runner shows it in the notification area: tray tip and icon, and
// notices. The shell's connection state decides the phase and the server and publishes
// them here; any concern may add a notice, one short Russian text about an event (a lost
// connection, a reconnect) that the runner shows as a notification while its window is
// hidden. The engine hands every report to the runner's callback
// (vantrel_engine_set_vpn_state_callback).
//
// Nothing is told before the first publish, so until the shell has read the tunnel's state
// the runner keeps its plain tip. A publish equal to the last report tells nothing again; a
// notice always goes out, with the last state. Each report also goes to the client log as
// "vpn state phase=<phase> server=<title>" (a notice adds " notice=<text>").

#include <QString>

#include <functional>
#include <optional>

namespace vantrel {

// The values are the engine interface's VANTREL_VPN_* numbers.
enum class VpnPhase { Off = 0, Connecting = 1, On = 2, Reconnecting = 3, Disconnecting = 4 };

QString vpnPhaseName(VpnPhase phase);

struct VpnStateReport {
    VpnPhase phase = VpnPhase::Off;
    QString serverTitle;  // the server's public title, empty when none
    std::optional<QString> notice;

    bool operator==(const VpnStateReport &) const = default;
};

class VpnStatePublisher {
public:
    using Listener = std::function<void(const VpnStateReport &report)>;

    void publish(VpnPhase phase, const QString &serverTitle);
    void notify(const QString &notice);

    // Replaces the listener (none: nobody listens) and tells it the last state at once.
    void setListener(Listener listener);
    // The last state published, without its notice; none before the first.
    const std::optional<VpnStateReport> &last() const { return _last; }

private:
    void _tell(const VpnStateReport &report);

    std::optional<VpnStateReport> _last;
    Listener _listener;
};

}  // namespace vantrel
