#pragma once
// Whether this process runs elevated. The start-up and the tunnel backend both ask; an
// elevated client installs the tunnel service itself, any other asks VantrelService.

#include "platform/process_runner.h"

#include <QCoroTask>
#include <QString>

namespace vantrel {

// True when the process runs at high or system integrity; false when the test cannot run.
QCoro::Task<bool> isWindowsProcessElevated();

// "whoami /groups": the process's groups with their integrity labels.
QCoro::Task<ProcessResult> runWhoamiGroups();
// Whether the text names the high or the system integrity level.
bool namesElevatedIntegrityLevel(const QString &text);

}  // namespace vantrel
