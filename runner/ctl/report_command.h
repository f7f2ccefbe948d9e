#pragma once
// vantrelctl report [--send]: the support report code of this machine, built exactly as the
// support screen builds it (the kept session's e-mail, the device identifier, the tunnel's
// state), so support can ask for it from a shell. With --send it also goes to the service
// as the screen sends it; that needs a kept session.

#include "runner/ctl/ctl_arguments.h"
#include "runner/ctl/ctl_output.h"

#include <QCoroTask>

namespace vantrel::ctl {

QCoro::Task<int> supportReport(CtlArguments arguments, Output &out);

}  // namespace vantrel::ctl
