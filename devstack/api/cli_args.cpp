/*
 * Splits an argument vector into bare words, valueless flags and "--name value" options, which may
 * repeat.
 */
#include "cli_args.h"

namespace vantrel::devstack {

CliArgs::CliArgs(const std::vector<std::string> &arguments, const std::set<std::string> &flags) {
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        // Anything not starting with "--" is a word wherever it appears, so ["--port", "8080",
        // "run"] yields option port=8080 and word run.
        if (argument.rfind("--", 0) != 0) {
            _words.push_back(argument);
            continue;
        }
        const std::string name = argument.substr(2);
        if (flags.count(name)) {
            _flags.insert(name);
            continue;
        }
        // A value-taking option always consumes the next argument, even one that itself starts
        // with "--"; a trailing one throws.
        if (i + 1 >= arguments.size()) throw std::invalid_argument("option --" + name + " needs a value");
        _options.emplace(name, arguments[++i]);
    }
}

std::optional<std::string> CliArgs::value(const std::string &name) const {
    const auto it = _options.find(name);
    if (it == _options.end()) return std::nullopt;
    return it->second;
}

std::string CliArgs::required(const std::string &name) const {
    const auto found = value(name);
    if (!found) throw std::invalid_argument("option --" + name + " is required");
    return *found;
}

std::string CliArgs::valueOr(const std::string &name, const std::string &fallback) const {
    return value(name).value_or(fallback);
}

// Values of a repeated option come back in command-line order, since a multimap keeps equal keys
// in insertion order.
std::vector<std::string> CliArgs::all(const std::string &name) const {
    std::vector<std::string> values;
    const auto [first, last] = _options.equal_range(name);
    for (auto it = first; it != last; ++it) values.push_back(it->second);
    return values;
}

bool CliArgs::flag(const std::string &name) const {
    return _flags.count(name) > 0;
}

}  // namespace vantrel::devstack
