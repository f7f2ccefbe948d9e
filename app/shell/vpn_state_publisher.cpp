/*
 * Turns phases into names, sends changed states and notices to the client log and the listener,
 * and remembers the last state.
 */
#include "app/shell/vpn_state_publisher.h"

#include "app/foundation/client_log.h"
#include "app/foundation/operation.h"

namespace vantrel {

using namespace Qt::StringLiterals;

QString vpnPhaseName(VpnPhase phase) {
    switch (phase) {
    case VpnPhase::Off:
        return u"off"_s;
    case VpnPhase::Connecting:
        return u"connecting"_s;
    case VpnPhase::On:
        return u"on"_s;
    case VpnPhase::Reconnecting:
        return u"reconnecting"_s;
    case VpnPhase::Disconnecting:
        return u"disconnecting"_s;
    }
    // Any value outside the enum falls back to "off".
    return u"off"_s;
}

void VpnStatePublisher::publish(VpnPhase phase, const QString &serverTitle) {
    // With no notice, the comparison below checks only the phase and the server title.
    const VpnStateReport report{phase, serverTitle, std::nullopt};
    if (_last == report) return;
    _last = report;
    _tell(report);
}

void VpnStatePublisher::notify(const QString &notice) {
    // Before the first publish, a notice goes out with the Off phase and an empty title. The
    // notice is never stored in _last.
    VpnStateReport report = _last.value_or(VpnStateReport{});
    report.notice = notice;
    _tell(report);
}

void VpnStatePublisher::setListener(Listener listener) {
    _listener = std::move(listener);
    // A newly set listener is told the current state at once; before the first publish it hears
    // nothing.
    if (_listener && _last) _listener(*_last);
}

void VpnStatePublisher::_tell(const VpnStateReport &report) {
    QString line = u"vpn state phase="_s + vpnPhaseName(report.phase) + u" server="_s + report.serverTitle;
    if (report.notice) line += u" notice="_s + *report.notice;
    // The log write is started and not awaited, so telling the listener never waits on it.
    startDetached(u"vpn state log"_s, appendCorlixClientLog(line));
    // A copy: the listener may replace itself while it runs.
    if (const Listener listener = _listener) listener(report);
}

}  // namespace vantrel
