#include "service/protocol/task_run.h"

#include "service/protocol/service_log.h"

namespace vantrel::service {

int taskStartFailureExitCode(unsigned long errorNumber) {
    return 1000 + static_cast<int>(errorNumber % 1000);
}

int runTaskProcess(TaskProcess &process, const std::string &scriptPath, const std::string &action, int timeoutMs,
                   const ServiceLogSink &log) {
    if (!process.scriptIsFile()) {
        log("task script missing: " + scriptPath);
        return kTaskScriptMissingExitCode;
    }
    log("running task action " + action);
    if (const auto error = process.start(action)) {
        // The host's process-creation call is named the same on every host, so one log reads alike.
        log("CreateProcess failed err=" + std::to_string(*error));
        return taskStartFailureExitCode(*error);
    }
    const TaskProcess::Wait outcome = process.wait(timeoutMs);
    int result = outcome.exitCode.value_or(kTaskTimedOutExitCode);
    if (outcome.timedOut) {
        log(kLogTaskTimedOut);
        process.terminate();
        result = kTaskTimedOutExitCode;
    }
    log("task action " + action + " exit=" + std::to_string(result));
    return result;
}

}  // namespace vantrel::service
