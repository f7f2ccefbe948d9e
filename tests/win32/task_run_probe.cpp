// The Windows host's task runner, run once with a time-out the test chooses (the service
// fixes it at 120 s):  task_run_probe.exe RESULT_FILE SCRIPT ACTION TIMEOUT_MS
// Writes the runner's log lines and then "exit=<code>" to RESULT_FILE, since a process exit
// code above 255 does not reach a Linux parent whole.

#include "platform/host/win32_text.h"
#include "service/protocol/task_run.h"
#include "service/win32/win32_task_process.h"

#include <cstdio>
#include <cwchar>
#include <string>

int wmain(int argc, wchar_t **argv) {
    if (argc != 5) return 2;
    FILE *result = _wfopen(argv[1], L"wb");
    if (!result) return 2;
    const auto write = [result](const std::string &line) {
        std::fputs((line + "\n").c_str(), result);
        std::fflush(result);
    };
    using namespace vantrel::service;
    Win32TaskProcess process(argv[2]);
    const int exitCode = runTaskProcess(process, vantrel::host::utf8FromWide(argv[2]), vantrel::host::utf8FromWide(argv[3]),
                                        static_cast<int>(std::wcstol(argv[4], nullptr, 10)), write);
    write("exit=" + std::to_string(exitCode));
    std::fclose(result);
    return 0;
}
