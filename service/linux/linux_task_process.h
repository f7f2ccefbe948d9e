#pragma once
// One run of the task script on Linux: the script is executed directly (its first line
// names the interpreter) with "-Action <action>", in a process group of its own so that a
// time-out ends the script together with whatever it started.

#include "service/protocol/task_run.h"

#include <sys/types.h>

namespace vantrel::service {

class LinuxTaskProcess final : public TaskProcess {
public:
    explicit LinuxTaskProcess(const std::string &scriptPath);
    ~LinuxTaskProcess() override;
    LinuxTaskProcess(const LinuxTaskProcess &) = delete;
    LinuxTaskProcess &operator=(const LinuxTaskProcess &) = delete;

    bool scriptIsFile() const override;
    std::optional<unsigned long> start(const std::string &action) override;
    Wait wait(int timeoutMs) override;
    void terminate() override;

private:
    bool finishedWithin(int timeoutMs);
    std::optional<int> reap(int flags);

    std::string _nativeScript;
    pid_t _pid = -1;
    int _pidFd = -1;
    std::optional<int> _status;  // wait status once reaped
    bool _lost = false;
};

}  // namespace vantrel::service
