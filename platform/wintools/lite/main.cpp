// vantrel-wintools-lite: the stand-ins for whoami, icacls and attrib, reached through links
// named after each tool. Every other tool is in vantrel-wintools.

#include "platform/host/windows_env_defaults.h"
#include "platform/wintools/lite/lite_tool.h"
#include "platform/wintools/tool_call.h"

#include <map>

namespace {

using namespace vantrel::wintools;

const std::map<std::string, int (*)(const lite::Arguments &)> kTools{
    {"whoami", lite::whoamiMain},
    {"icacls", lite::icaclsMain},
    {"attrib", lite::attribMain},
};

}  // namespace

int main(int argc, char **argv) {
    vantrel::host::applyWindowsEnvironmentDefaults();
    const auto call = findToolCall("vantrel-wintools-lite", argc, argv, [](const std::string &name) { return kTools.contains(name); });
    if (!call) return kUnknownCommandCode;
    return kTools.at(call->name)(lite::Arguments(argv + call->firstArgument, argv + argc));
}
