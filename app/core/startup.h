#pragma once
// Process-wide start-up work of app: hardening the state locations before the first screen,
// and the elevation test.

#include <QCoroTask>

namespace vantrel {

// Runs the start-up hardening to completion, then reports true in every case.
QCoro::Task<bool> ensureWindowsStartupReady();

// Never fails outward; the first step that throws ends the hardening silently.
QCoro::Task<> applyStartupLocalHardening();

// True when the process runs at high or system integrity; false when the test cannot run.
QCoro::Task<bool> isWindowsProcessElevated();

}  // namespace vantrel
