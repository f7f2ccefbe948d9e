// The notification area's tips and balloons as a user would see them, read from outside:
// the shell shows each icon's tip and each balloon through a tooltip window of its own
// process, so the probe reads the tools of every tooltip window on the desktop through that
// process's memory.
//   tray_probe.exe RESULT_FILE
//       one line per tool: "<tip|balloon> visible=<0|1> <text>" (UTF-8)
//   tray_probe.exe RESULT_FILE first-balloon OWN WATCHED
//       puts up an icon of its own with the balloon OWN and waits until OWN or WATCHED shows
//       as a balloon; writes "own" or "watched" (none after a minute), then takes its icon
//       down. The shell shows one balloon at a time, in the order they were asked for, so a
//       balloon WATCHED that was asked for before the probe's comes up first: when the
//       probe's comes first, nobody had asked for WATCHED.

#include "platform/host/win32_text.h"

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {

using vantrel::host::utf8FromWide;

constexpr wchar_t kTooltipClass[] = L"tooltips_class32";
// Room for the info block and for the longest text a tooltip hands out (1024 characters).
constexpr SIZE_T kRemoteBytes = 64 * 1024;
constexpr WPARAM kTextCharacters = 2048;
constexpr DWORD kFirstBalloonLimitMs = 60000;

// Memory in the process that owns a window, freed with the reader.
class RemoteMemory {
public:
    explicit RemoteMemory(HWND window) {
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        _process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
        if (_process) _base = static_cast<BYTE *>(VirtualAllocEx(_process, nullptr, kRemoteBytes, MEM_COMMIT, PAGE_READWRITE));
    }
    ~RemoteMemory() {
        if (_base) VirtualFreeEx(_process, _base, 0, MEM_RELEASE);
        if (_process) CloseHandle(_process);
    }
    RemoteMemory(const RemoteMemory &) = delete;
    RemoteMemory &operator=(const RemoteMemory &) = delete;

    bool ready() const { return _base != nullptr; }
    BYTE *at(SIZE_T offset) const { return _base + offset; }
    bool write(SIZE_T offset, const void *data, SIZE_T size) const { return WriteProcessMemory(_process, at(offset), data, size, nullptr); }
    bool read(SIZE_T offset, void *data, SIZE_T size) const { return ReadProcessMemory(_process, at(offset), data, size, nullptr); }

private:
    HANDLE _process = nullptr;
    BYTE *_base = nullptr;
};

// The texts of the tooltip window's tools.
std::vector<std::wstring> toolTexts(HWND tooltip) {
    std::vector<std::wstring> texts;
    RemoteMemory remote(tooltip);
    if (!remote.ready()) return texts;
    const SIZE_T textOffset = 4096;
    const auto count = static_cast<int>(SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        TTTOOLINFOW info{};
        info.cbSize = sizeof info;
        remote.write(0, &info, sizeof info);
        if (!SendMessageW(tooltip, TTM_ENUMTOOLSW, i, reinterpret_cast<LPARAM>(remote.at(0)))) continue;
        remote.read(0, &info, sizeof info);
        info.lpszText = reinterpret_cast<LPWSTR>(remote.at(textOffset));
        const wchar_t empty = L'\0';
        remote.write(textOffset, &empty, sizeof empty);
        remote.write(0, &info, sizeof info);
        SendMessageW(tooltip, TTM_GETTEXTW, kTextCharacters, reinterpret_cast<LPARAM>(remote.at(0)));
        std::wstring text(kTextCharacters, L'\0');
        remote.read(textOffset, text.data(), text.size() * sizeof(wchar_t));
        if (const auto end = text.find(L'\0'); end != std::wstring::npos) text.resize(end);
        texts.push_back(text);
    }
    return texts;
}

struct Tool {
    bool balloon;
    bool visible;
    std::wstring text;
};

BOOL CALLBACK collectTools(HWND window, LPARAM tools) {
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    if (std::wstring(className) != kTooltipClass) return TRUE;
    const bool balloon = (GetWindowLongW(window, GWL_STYLE) & TTS_BALLOON) != 0;
    for (std::wstring &text : toolTexts(window)) {
        reinterpret_cast<std::vector<Tool> *>(tools)->push_back({balloon, IsWindowVisible(window) != FALSE, std::move(text)});
    }
    return TRUE;
}

std::vector<Tool> tools() {
    std::vector<Tool> found;
    EnumWindows(collectTools, reinterpret_cast<LPARAM>(&found));
    return found;
}

std::string listing() {
    std::string lines;
    for (const Tool &tool : tools()) {
        lines +=
            std::string(tool.balloon ? "balloon" : "tip") + " visible=" + (tool.visible ? "1 " : "0 ") + utf8FromWide(tool.text) + "\n";
    }
    return lines;
}

bool balloonShows(const std::vector<Tool> &found, const std::wstring &text) {
    for (const Tool &tool : found) {
        if (tool.balloon && tool.visible && tool.text == text) return true;
    }
    return false;
}

// The probe's own icon, with a balloon asked for as it goes up; taken down with the probe.
class OwnIcon {
public:
    explicit OwnIcon(const std::wstring &balloon) {
        _window = CreateWindowExW(0, L"STATIC", L"tray probe", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        _record.cbSize = sizeof _record;
        _record.hWnd = _window;
        _record.uID = 7;
        _record.uFlags = NIF_ICON | NIF_TIP | NIF_INFO;
        _record.hIcon = LoadIconW(nullptr, IDI_INFORMATION);
        wcsncpy(_record.szTip, L"tray probe", std::size(_record.szTip) - 1);
        wcsncpy(_record.szInfo, balloon.c_str(), std::size(_record.szInfo) - 1);
        wcsncpy(_record.szInfoTitle, L"tray probe", std::size(_record.szInfoTitle) - 1);
        _added = _window && Shell_NotifyIconW(NIM_ADD, &_record);
    }
    ~OwnIcon() {
        if (_added) Shell_NotifyIconW(NIM_DELETE, &_record);
        if (_window) DestroyWindow(_window);
    }
    OwnIcon(const OwnIcon &) = delete;
    OwnIcon &operator=(const OwnIcon &) = delete;

    bool added() const { return _added; }

private:
    HWND _window = nullptr;
    NOTIFYICONDATAW _record{};
    bool _added = false;
};

std::string firstBalloon(const std::wstring &own, const std::wstring &watched) {
    const OwnIcon icon(own);
    if (!icon.added()) return "no icon";
    const DWORD started = GetTickCount();
    while (GetTickCount() - started < kFirstBalloonLimitMs) {
        const std::vector<Tool> found = tools();
        if (balloonShows(found, watched)) return "watched";
        if (balloonShows(found, own)) return "own";
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        Sleep(100);
    }
    return "none";
}

}  // namespace

int wmain(int argc, wchar_t **argv) {
    if (argc < 2) return 2;
    const bool first = argc == 5 && std::wstring(argv[2]) == L"first-balloon";
    const std::string result = first ? firstBalloon(argv[3], argv[4]) + "\n" : listing();
    FILE *file = _wfopen(argv[1], L"wb");
    if (!file) return 2;
    std::fputs(result.c_str(), file);
    std::fclose(file);
    return 0;
}
