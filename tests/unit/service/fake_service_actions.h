#pragma once
// A host for the protocol without sockets or files: the token, the tunnel's state and
// health, the task's exit code and the shared files are the test's; what the protocol asked
// of it is recorded.

#include "service/protocol/local_protocol.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::service {

class FakeActions : public ServiceActions {
public:
    std::optional<std::string> token = std::string("0123456789abcdefghijklmn");
    std::string state = "stopped";
    TunnelHealthReport health;
    int exitCode = 0;
    int tokenReads = 0;
    std::vector<std::pair<std::string, int>> tasks;
    std::vector<std::string> logLines;
    std::map<std::string, SharedFileFacts> files;  // by Windows path
    bool removalFails = false;
    std::vector<std::string> removed;

    std::optional<std::string> serviceToken() override {
        ++tokenReads;
        return token;
    }
    std::string tunnelState() override { return state; }
    TunnelHealthReport tunnelHealth() override { return health; }
    int runTask(const std::string &action, int timeoutMs) override {
        tasks.emplace_back(action, timeoutMs);
        return exitCode;
    }
    void log(const std::string &message) override { logLines.push_back(message); }
    std::optional<SharedFileFacts> sharedFile(const std::string &windowsPath) override {
        const auto found = files.find(windowsPath);
        if (found == files.end()) return std::nullopt;
        return found->second;
    }
    bool removeSharedFile(const std::string &windowsPath) override {
        if (removalFails) return false;
        files.erase(windowsPath);
        removed.push_back(windowsPath);
        return true;
    }
};

inline std::string withToken(const std::string &requestLine, const std::string &token) {
    return requestLine + "\r\nX-Vantrel-Local-Token: " + token + "\r\n\r\n";
}

}  // namespace vantrel::service
