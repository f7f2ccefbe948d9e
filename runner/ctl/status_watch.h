#pragma once
// vantrelctl status --watch: follows the tunnel as VantrelService sees it and prints a line
// (or a JSON object per line) whenever the state changes, until interrupted. Each look is one
// loopback request, never a child process. While the service runs a connect or disconnect it
// answers nothing else; that silence is shown as connecting or disconnecting, whichever
// follows the state before (reconnecting while a mending's task runs), and the next look
// waits for the task to end. A running tunnel is also read through the service's /health:
// "handshake" while it waits for its first handshake, "reconnecting" while its server does
// not answer (suspect or dead), else "connected". The states come from one table.

#include "runner/ctl/ctl_output.h"

#include <QCoroTask>

namespace vantrel::ctl {

QCoro::Task<int> watchStatus(Output &out);

}  // namespace vantrel::ctl
