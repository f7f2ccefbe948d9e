#pragma once
// One run of the task script on Windows: PowerShell started hidden, without a window and
// without inherited handles, waited for up to the time-out and terminated past it.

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
};

}  // namespace vantrel::service
