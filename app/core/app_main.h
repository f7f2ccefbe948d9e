#pragma once
// The start-up sequence of app: log the build, harden the state locations, install the
// error hooks, then start the interface.

#include <QCoroTask>

#include <functional>

class QQmlEngine;

namespace vantrel {

// Resolves to the start-up readiness. Errors thrown anywhere in the sequence land in the
// guarded scope's report instead of escaping.
QCoro::Task<bool> runAppMain(QQmlEngine &engine, std::function<void()> startInterface);

}  // namespace vantrel
