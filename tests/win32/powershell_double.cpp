// Stands in for powershell.exe at the path where VantrelService looks for it, and records how
// it was started. Files beside it, all optional:
//   command_lines.txt  each run appends its whole command line (UTF-8)
//   ended.txt          each run that was not killed appends its command line on its way out
//   delay_ms.txt       milliseconds to wait before exiting
//   exit_code.txt      the exit code (default 0)
//   spawn_child        when present, the run first starts a child of its own ("--task-child"),
//                      which waits as long and then appends "child" to child_ended.txt; it
//                      shows whether a time-out ends what the script started, too

#include "platform/host/win32_text.h"
#include "tests/win32/files_beside.h"

#include <cwchar>
#include <vector>

namespace {

using namespace vantrel::test::win32;

constexpr wchar_t kChildFlag[] = L"--task-child";

void startChild() {
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring commandLine = L"\"" + std::wstring(program) + L"\" " + kChildFlag;
    std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
    writable.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
}

}  // namespace

int wmain() {
    const std::wstring commandLine = GetCommandLineW();
    const DWORD delay = static_cast<DWORD>(numberBeside(L"delay_ms.txt", 0));
    if (commandLine.find(kChildFlag) != std::wstring::npos) {
        Sleep(delay);
        appendLineBeside(L"child_ended.txt", "child");
        return 0;
    }
    appendLineBeside(L"command_lines.txt", vantrel::host::utf8FromWide(commandLine));
    if (existsBeside(L"spawn_child")) startChild();
    Sleep(delay);
    appendLineBeside(L"ended.txt", vantrel::host::utf8FromWide(commandLine));
    return static_cast<int>(numberBeside(L"exit_code.txt", 0));
}
