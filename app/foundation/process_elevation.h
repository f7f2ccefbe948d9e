#pragma once
// Whether this process runs elevated. The start-up and the tunnel backend both ask; an
// elevated client installs the tunnel service itself, any other asks VantrelService.

#include <QCoroTask>

namespace vantrel {

// True when the process runs at high or system integrity; false when the test cannot run.
QCoro::Task<bool> isWindowsProcessElevated();

}  // namespace vantrel
