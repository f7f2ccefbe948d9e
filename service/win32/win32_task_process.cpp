#include "service/win32/win32_task_process.h"

#include "platform/host/win32_text.h"

#include <vector>

namespace vantrel::service {
namespace {

bool isFile(const std::wstring &path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring powershellPath() {
    wchar_t windows[MAX_PATH];
    const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        const std::wstring full = std::wstring(windows, length) + L"\\System32\\WindowsPowerShell\\v1.0\\powershell.exe";
        if (isFile(full)) return full;
    }
    return L"powershell.exe";
}

// Double quotes around the text; a double quote inside becomes \".
std::wstring quoted(const std::wstring &text) {
    std::wstring out = L"\"";
    for (const wchar_t c : text) {
        if (c == L'"') out += L'\\';
        out += c;
    }
    return out + L"\"";
}

}  // namespace

Win32TaskProcess::Win32TaskProcess(std::wstring scriptPath) : _scriptPath(std::move(scriptPath)) {}

Win32TaskProcess::~Win32TaskProcess() {
    if (_process.hThread) CloseHandle(_process.hThread);
    if (_process.hProcess) CloseHandle(_process.hProcess);
    // Without kill-on-close: what the script leaves running after a normal end lives on.
    if (_job) CloseHandle(_job);
}

bool Win32TaskProcess::scriptIsFile() const {
    return !_scriptPath.empty() && isFile(_scriptPath);
}

std::optional<unsigned long> Win32TaskProcess::start(const std::string &action) {
    const std::wstring commandLine = quoted(powershellPath()) + L" -NoProfile -ExecutionPolicy RemoteSigned -File " + quoted(_scriptPath) +
                                     L" -Action " + host::wideFromUtf8(action);
    std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
    writable.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    // Started suspended and put into a job of its own before it runs, so that a time-out
    // ends the script together with whatever it started.
    if (!CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr, nullptr, &startup,
                        &_process)) {
        _process = PROCESS_INFORMATION{};
        return GetLastError();
    }
    _job = CreateJobObjectW(nullptr, nullptr);
    if (_job && !AssignProcessToJobObject(_job, _process.hProcess)) {
        // A job the service itself runs in may forbid it; the script alone is then ended.
        CloseHandle(_job);
        _job = nullptr;
    }
    ResumeThread(_process.hThread);
    return std::nullopt;
}

TaskProcess::Wait Win32TaskProcess::wait(int timeoutMs) {
    const DWORD waited = WaitForSingleObject(_process.hProcess, static_cast<DWORD>(timeoutMs));
    if (waited == WAIT_TIMEOUT) return Wait{true, std::nullopt};
    DWORD code = 0;
    if (waited != WAIT_OBJECT_0 || !GetExitCodeProcess(_process.hProcess, &code)) return Wait{false, std::nullopt};
    return Wait{false, static_cast<int>(code)};
}

void Win32TaskProcess::terminate() {
    if (!_job || !TerminateJobObject(_job, kTaskTimedOutExitCode)) TerminateProcess(_process.hProcess, kTaskTimedOutExitCode);
}

}  // namespace vantrel::service
