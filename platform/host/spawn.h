#pragma once
// Starting a child with posix_spawn the way the service and the stand-ins need it: no
// signal blocked, every signal handler back to its default, standard input from /dev/null.

#include <string>
#include <vector>

#include <sys/types.h>

namespace vantrel::host {

struct SpawnOptions {
    bool newSession = false;       // setsid: no controlling terminal, outlives the caller's session
    bool newProcessGroup = false;  // its own group, so everything it starts can be ended together
    bool quietOutput = false;      // standard output and error to /dev/null as well
};

// arguments[0] is the program's name as it sees it. Returns 0, or the errno of the failure.
int spawnProcess(const std::string &program, std::vector<std::string> arguments, pid_t &pid, const SpawnOptions &options);

}  // namespace vantrel::host
