#pragma once
// The service's command line and where its task script lives by default. Templates over the
// character type: the Windows host works with wide text, the Linux host with UTF-8.

#include <string>
#include <vector>

namespace vantrel::service {

// Directory of the executable + `tail`; empty when the module path has no directory.
template <typename Char>
std::basic_string<Char> scriptBesideExecutable(const std::basic_string<Char> &modulePath, const std::basic_string<Char> &tail) {
    const auto slash = modulePath.find_last_of(std::basic_string<Char>{Char('\\'), Char('/')});
    if (slash == std::basic_string<Char>::npos) return {};
    return modulePath.substr(0, slash) + tail;
}

// `--task-script <path>` (exact, case-sensitive) replaces `path`; the last one wins, one at
// the very end without a value is ignored, every other argument is ignored.
template <typename Char>
std::basic_string<Char> taskScriptFromArguments(std::basic_string<Char> path, const std::vector<std::basic_string<Char>> &arguments) {
    static const std::string option = "--task-script";
    const std::basic_string<Char> name(option.begin(), option.end());
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == name) path = arguments[++i];
    }
    return path;
}

}  // namespace vantrel::service
