// The notification area's tips and balloons as a user would see them, read from outside:
// the shell shows each icon's tip and each balloon through a tooltip window of its own
// process, so the probe reads the tools of every tooltip window on the desktop through that
// process's memory.
//   tray_probe.exe RESULT_FILE
//       one line per tool: "<tip|balloon> visible=<0|1> <text>" (UTF-8)

#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kTooltipClass[] = L"tooltips_class32";
// Room for the info block and for the longest text a tooltip hands out (1024 characters).
constexpr SIZE_T kRemoteBytes = 64 * 1024;
constexpr WPARAM kTextCharacters = 2048;

std::string utf8(const std::wstring &text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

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

BOOL CALLBACK describeTooltip(HWND window, LPARAM lines) {
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    if (std::wstring(className) != kTooltipClass) return TRUE;
    const bool balloon = (GetWindowLongW(window, GWL_STYLE) & TTS_BALLOON) != 0;
    for (const std::wstring &text : toolTexts(window)) {
        reinterpret_cast<std::string *>(lines)->append(std::string(balloon ? "balloon" : "tip") +
                                                       " visible=" + (IsWindowVisible(window) ? "1 " : "0 ") + utf8(text) + "\n");
    }
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t **argv) {
    if (argc < 2) return 2;
    std::string lines;
    EnumWindows(describeTooltip, reinterpret_cast<LPARAM>(&lines));
    FILE *result = _wfopen(argv[1], L"wb");
    if (!result) return 2;
    std::fputs(lines.c_str(), result);
    std::fclose(result);
    return 0;
}
