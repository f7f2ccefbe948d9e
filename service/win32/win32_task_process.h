#pragma once
// One run of the task script on Windows: PowerShell started hidden, without a window and
// without inherited handles, in a job object of its own; waited for up to the time-out and
// ended past it with every process in the job, as the Linux host ends its process group.

#include "service/protocol/task_run.h"

#include <windows.h>

#include <string>

namespace vantrel::service {

class Win32TaskProcess final : public TaskProcess {
public:
    explicit Win32TaskProcess(std::wstring scriptPath);
    ~Win32TaskProcess() override;
    Win32TaskProcess(const Win32TaskProcess &) = delete;
    Win32TaskProcess &operator=(const Win32TaskProcess &) = delete;

    bool scriptIsFile() const override;
    std::optional<unsigned long> start(const std::string &action) override;
    Wait wait(int timeoutMs) override;
    void terminate() override;

private:
    std::wstring _scriptPath;
    PROCESS_INFORMATION _process{};
    HANDLE _job = nullptr;
};

}  // namespace vantrel::service
