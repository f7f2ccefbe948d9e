#pragma once
// Runs a program with an argument list (never through a shell), optionally feeding it
// standard input, and collects its exit code and output.

#include <string>
#include <vector>

namespace vantrel::devstack {

struct CommandResult {
    int exitCode = -1;  // -1 when the program could not be started or was killed
    std::string out;
    std::string err;
};

CommandResult runCommand(const std::vector<std::string> &arguments, const std::string &input = {});

}  // namespace vantrel::devstack
