#pragma once
// vantrelctl's connect and disconnect: the VPN button's own orchestration (catalogue,
// candidates, provisioning, backend, probe, route events) over the signed-in shell's
// concerns. Each busy label goes to standard error as progress, each toast to standard
// output; route events are sent before the process ends. Exit code 0 only when the tunnel
// ends up in the state asked for.

#include <QCoroTask>
#include <QStringList>

namespace vantrel::ctl {

// connect [--server ID] [--keep]   connects through the choice (or ID, which becomes the
//                         choice and is kept); with a tunnel up, --server switches to it.
//                         --keep then watches the tunnel's health as the window does and
//                         mends it, until SIGINT or SIGTERM (the tunnel stays as it is)
QCoro::Task<int> connectVpn(const QStringList &arguments);
// disconnect              takes the tunnel down
QCoro::Task<int> disconnectVpn(const QStringList &arguments);

}  // namespace vantrel::ctl
