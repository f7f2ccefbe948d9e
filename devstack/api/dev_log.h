#pragma once
// Append-only text files of the development stack: the instance log and the mailbox.
// Each line is opened, appended and closed, so `tail -f` and both instances can share them.

#include "time_text.h"

#include <mutex>
#include <string>

namespace vantrel::devstack {

void appendLine(const std::string &path, const std::string &line);

class DevLog {
public:
    DevLog(std::string path, std::string instance, Clock clock = systemClock());
    // "[time] <instance> <text>", to standard error when there is no file.
    void line(const std::string &text);

private:
    std::string _path;
    std::string _instance;
    Clock _clock;
    std::mutex _mutex;
};

}  // namespace vantrel::devstack
