#pragma once
// How the service runs its task script and judges the result, the same on every host: the
// script's own exit code, or 3 when the script is missing, 124 after a time-out (or when
// the exit code cannot be read), 1000 + (error number modulo 1000) when no process starts.

#include "service/protocol/service_log.h"

#include <optional>
#include <string>

namespace vantrel::service {

inline constexpr int kTaskScriptMissingExitCode = 3;
inline constexpr int kTaskTimedOutExitCode = 124;

int taskStartFailureExitCode(unsigned long errorNumber);

// One run of the task script, as a host starts, waits for and ends a process.
class TaskProcess {
public:
    struct Wait {
        bool timedOut = false;
        std::optional<int> exitCode;  // none when it cannot be read
    };

    virtual ~TaskProcess() = default;
    // False for an empty path, a missing path and a directory.
    virtual bool scriptIsFile() const = 0;
    // Starts the script with the action; the operating-system error number when it cannot.
    virtual std::optional<unsigned long> start(const std::string &action) = 0;
    virtual Wait wait(int timeoutMs) = 0;
    // Ends a process that ran past its time-out.
    virtual void terminate() = 0;
};

// Runs the task script through `process` and returns the exit code of the contract,
// logging each step. `scriptPath` is the path as the log shows it.
int runTaskProcess(TaskProcess &process, const std::string &scriptPath, const std::string &action, int timeoutMs,
                   const ServiceLogSink &log);

}  // namespace vantrel::service
