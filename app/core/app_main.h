#pragma once
// The start-up sequence of app: log the build and start hardening the state locations; while
// the hardening runs, install the error hooks and start the interface, whose screens wait for
// the hardening before they touch the state locations (startupPreparationFinished); last, log
// the readiness.

#include <QCoroTask>

#include <functional>

class QQmlEngine;

namespace vantrel {

// Resolves to the start-up readiness once the hardening has finished. Errors thrown anywhere
// in the sequence, starting the interface included, land in the guarded scope's report
// instead of escaping.
QCoro::Task<bool> runAppMain(QQmlEngine &engine, std::function<void()> startInterface);

}  // namespace vantrel
