#pragma once
// "--name value" options and bare words of the vantrel-devapi command line.

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantrel::devstack {

class CliArgs {
public:
    // flags: option names that take no value.
    CliArgs(const std::vector<std::string> &arguments, const std::set<std::string> &flags = {});

    std::optional<std::string> value(const std::string &name) const;
    std::string required(const std::string &name) const;  // throws std::invalid_argument
    std::string valueOr(const std::string &name, const std::string &fallback) const;
    std::vector<std::string> all(const std::string &name) const;
    bool flag(const std::string &name) const;
    const std::vector<std::string> &words() const { return _words; }

private:
    std::multimap<std::string, std::string> _options;
    std::set<std::string> _flags;
    std::vector<std::string> _words;
};

}  // namespace vantrel::devstack
