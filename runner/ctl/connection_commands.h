#pragma once
// vantrelctl's connect and disconnect: the VPN button's own orchestration (catalogue,
// candidates, provisioning, backend, probe, route events) over the signed-in shell's
// concerns. Each busy label is progress, each toast a result line; route events are sent
// before the process ends. Exit code 0 only when the tunnel ends up in the state asked for.
// Without administrator rights the tunnel is VantrelService's to change: a service that does
// not answer ends the command before anything is tried.

#include "runner/ctl/ctl_arguments.h"
#include "runner/ctl/ctl_output.h"

#include <QCoroTask>

namespace vantrel::ctl {

// connect [--server ID] [--keep]   connects through the choice (or ID, which becomes the
//                         choice and is kept); with a tunnel up, --server switches to it.
//                         --keep then watches the tunnel's health as the window does and
//                         mends it, until SIGINT or SIGTERM (the tunnel stays as it is)
QCoro::Task<int> connectVpn(CtlArguments arguments, Output &out);
// disconnect              takes the tunnel down
QCoro::Task<int> disconnectVpn(CtlArguments arguments, Output &out);

}  // namespace vantrel::ctl
