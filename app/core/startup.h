#pragma once
// Process-wide start-up work of app: the opening client-log lines around the hardening of
// the state locations, and the gate that holds back whatever must not touch those locations
// before the hardening has finished. The window's root screen is built while the hardening
// runs; the root and its bootstrap wait at the gate before their first read of the stores,
// so the hardening still comes before every other access to the state locations.

#include <QCoroTask>

#include <functional>

namespace vantrel {

// The opening of every run, the window's and vantrelctl's alike: the stores' way to another
// user's files (through VantrelService), "main start build=" + the build tag,
// ensureWindowsStartupReady, "main startupReady=" + its answer, in the client log.
// `alongside` runs once the hardening's first tool has been started, so the window builds its
// screens while the tools run; what it throws is thrown again after "main startupReady=".
QCoro::Task<bool> runStartupPreparation(std::function<void()> alongside = {});

// Completes once no start-up preparation runs in this process: at once when none does, else
// from the event loop after its "main startupReady=" line.
QCoro::Task<> startupPreparationFinished();

// Runs the start-up hardening to completion, then reports true in every case.
QCoro::Task<bool> ensureWindowsStartupReady();

// Never fails outward; the first step that throws ends the hardening silently.
QCoro::Task<> applyStartupLocalHardening();

}  // namespace vantrel
