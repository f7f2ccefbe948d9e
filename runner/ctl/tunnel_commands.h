#pragma once
// vantrelctl's commands that need no session: the tunnel's status (now, or followed), the
// start-up's hardening of the state locations, and the tunnel backend alone.

#include "runner/ctl/ctl_arguments.h"
#include "runner/ctl/ctl_output.h"

#include <QCoroTask>

namespace vantrel::ctl {

// status [--watch]   the runtime status snapshot (its log summary and leak protection), or
//                    the states VantrelService reports as they change
QCoro::Task<int> status(CtlArguments arguments, Output &out);
// harden             as start-up does; prints the client log lines it wrote
QCoro::Task<int> harden(CtlArguments arguments, Output &out);
// tunnel up|down     the backend alone: up from the managed configuration, or down
QCoro::Task<int> tunnel(CtlArguments arguments, Output &out);

}  // namespace vantrel::ctl
