#pragma once
// Process-wide start-up work of app: hardening the state locations before the first screen.

#include <QCoroTask>

namespace vantrel {

// The opening of every run, the window's and vantrelctl's alike: the stores' way to another
// user's files (through VantrelService), "main start build=" + the build tag,
// ensureWindowsStartupReady, "main startupReady=" + its answer, in the client log.
QCoro::Task<bool> runStartupPreparation();

// Runs the start-up hardening to completion, then reports true in every case.
QCoro::Task<bool> ensureWindowsStartupReady();

// Never fails outward; the first step that throws ends the hardening silently.
QCoro::Task<> applyStartupLocalHardening();

}  // namespace vantrel
