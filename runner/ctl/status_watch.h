#pragma once
// vantrelctl status --watch: follows the tunnel as VantrelService sees it and prints a line
// (or a JSON object per line) whenever the state changes, until interrupted. Each look is one
// loopback request, never a child process. While the service runs a connect or disconnect it
// answers nothing else; that silence is shown as connecting or disconnecting, whichever
// follows the state before, and the next look waits for the task to end.
// The states come from one table; a state the service learns to report later (reconnecting,
// a fresh handshake) is one more row there.

#include "runner/ctl/ctl_output.h"

#include <QCoroTask>

namespace vantrel::ctl {

QCoro::Task<int> watchStatus(Output &out);

}  // namespace vantrel::ctl
