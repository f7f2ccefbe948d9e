#include "platform/wintools/host_namespaces.h"

#include <fstream>
#include <string>

#include <unistd.h>

namespace vantrel::wintools {
namespace {

// "net:[4026531840]"; empty when it cannot be read (another user's PID 1, no /proc).
std::string namespaceOf(const char *process, const char *kind) {
    const std::string link = std::string("/proc/") + process + "/ns/" + kind;
    char target[64] = {};
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
}

// PID 1's namespace; where that cannot be read (an init that keeps others out), kthreadd's,
// which lives in the machine's namespaces like every kernel thread.
std::string machineNamespace(const char *kind) {
    const std::string init = namespaceOf("1", kind);
    if (!init.empty()) return init;
    std::ifstream name("/proc/2/comm");
    std::string command;
    return std::getline(name, command) && command == "kthreadd" ? namespaceOf("2", kind) : std::string();
}

bool inMachineNamespace(const char *kind) {
    const std::string own = namespaceOf("self", kind);
    const std::string machine = machineNamespace(kind);
    return own.empty() || machine.empty() || own == machine;
}

}  // namespace

bool inMachineNetworkNamespace() {
    return inMachineNamespace("net");
}

bool inMachineMountNamespace() {
    return inMachineNamespace("mnt");
}

}  // namespace vantrel::wintools
