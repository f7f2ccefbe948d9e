#include "platform/wintools/tool_call.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace vantrel::wintools {

std::string toolNameOf(std::string_view path) {
    if (const auto slash = path.rfind('/'); slash != std::string_view::npos) path.remove_prefix(slash + 1);
    std::string name(path);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Example: /opt/bin/WHOAMI.EXE becomes whoami.
    if (name.ends_with(".exe")) name.resize(name.size() - 4);
    return name;
}

std::optional<ToolCall> findToolCall(const char *program, int argc, char **argv, const std::function<bool(const std::string &)> &isTool) {
    ToolCall call{toolNameOf(argv[0]), 1};
    // The start name is tried first; argv[1] is tried only when isTool rejects it and an argument
    // exists, and the tool's arguments then begin at index 2.
    if (!isTool(call.name) && argc > 1) call = ToolCall{toolNameOf(argv[1]), 2};
    if (isTool(call.name)) return call;
    std::fprintf(stderr, "%s: no stand-in for '%s'\n", program, argv[0]);
    return std::nullopt;
}

}  // namespace vantrel::wintools
