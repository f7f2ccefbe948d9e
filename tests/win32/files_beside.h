#pragma once
// Files beside a test double's own module: a test sets a double's behaviour and reads what it
// recorded through them, whatever environment and current directory the double was started
// with (a service's task inherits the service manager's, not the test's).

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace vantrel::test::win32 {

// The module that holds the caller's code: the executable, or the DLL a double is built into.
inline HMODULE thisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&thisModule), &module);
    return module;
}

inline std::wstring besideThisModule(const std::wstring &name) {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(thisModule(), path, MAX_PATH);
    std::wstring directory(path, length);
    return directory.substr(0, directory.find_last_of(L"\\/") + 1) + name;
}

inline bool existsBeside(const std::wstring &name) {
    return GetFileAttributesW(besideThisModule(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The decimal number in the file, or `fallback` when there is none.
inline long numberBeside(const std::wstring &name, long fallback) {
    const HANDLE file = CreateFileW(besideThisModule(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return fallback;
    char text[32] = {};
    DWORD read = 0;
    ReadFile(file, text, sizeof text - 1, &read, nullptr);
    CloseHandle(file);
    char *end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return end == text ? fallback : value;
}

// The whole file as bytes; empty when it cannot be read.
inline std::string textBeside(const std::wstring &name) {
    const HANDLE file = CreateFileW(besideThisModule(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string text;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) text.append(buffer, read);
    CloseHandle(file);
    return text;
}

// The file's lines without their line ends; none when it cannot be read.
inline std::vector<std::string> linesBeside(const std::wstring &name) {
    const std::string text = textBeside(name);
    std::vector<std::string> lines;
    // Only whole lines: a line still being written waits for its line end.
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// Appends one line (UTF-8 and LF) in a single write, so lines of concurrent writers never mix.
inline void appendLineBeside(const std::wstring &name, const std::string &line) {
    const HANDLE file = CreateFileW(besideThisModule(name).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    const std::string bytes = line + "\n";
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

}  // namespace vantrel::test::win32
