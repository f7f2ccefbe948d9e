#pragma once
// How a multi-call stand-in finds the tool it is to run: by the name it was started as (a
// link named after the tool; "WHOAMI.EXE" counts as "whoami"), else by its first argument
// ("vantrel-wintools sc query ..."). Plain C++: both stand-in programs use it.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::wintools {

// What cmd reports for an unknown command.
inline constexpr int kUnknownCommandCode = 9009;

// Lower-case file name of `path` without a final ".exe".
std::string toolNameOf(std::string_view path);

struct ToolCall {
    std::string name;
    int firstArgument = 1;  // index into argv of the tool's first argument
};

// The tool argv calls for; none, after saying so on standard error in `program`'s name, when
// neither the start name nor the first argument is one that `isTool` knows.
std::optional<ToolCall> findToolCall(const char *program, int argc, char **argv, const std::function<bool(const std::string &)> &isTool);

}  // namespace vantrel::wintools
