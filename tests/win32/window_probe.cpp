// corlix's main window seen from another process, found as a second instance finds it: by
// its class "PELMAR_RUNNER_WIN32_WINDOW" and its title "Vantrel".
//   window_probe.exe RESULT_FILE show
//       "none", or "visible=<0|1> foreground=<0|1> window=<left>,<top> <width>x<height>
//       client=<width>x<height> view=<width>x<height>" (view: its first child window)
//   window_probe.exe RESULT_FILE post MESSAGE WPARAM LPARAM
//       posts the message to the window: "posted" or "none"
//   window_probe.exe RESULT_FILE menu
//       "menu <width>x<height>" while a popup menu is shown, otherwise "no menu"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

constexpr wchar_t kClassName[] = L"PELMAR_RUNNER_WIN32_WINDOW";
constexpr wchar_t kTitle[] = L"Vantrel";
constexpr wchar_t kPopupMenuClass[] = L"#32768";

std::string sizeOf(const RECT &rect) {
    return std::to_string(rect.right - rect.left) + "x" + std::to_string(rect.bottom - rect.top);
}

std::string describe(HWND window) {
    RECT frame{}, client{}, view{};
    GetWindowRect(window, &frame);
    GetClientRect(window, &client);
    if (const HWND child = GetWindow(window, GW_CHILD)) GetWindowRect(child, &view);
    return "visible=" + std::to_string(IsWindowVisible(window) ? 1 : 0) +
           " foreground=" + std::to_string(GetForegroundWindow() == window ? 1 : 0) + " window=" + std::to_string(frame.left) + "," +
           std::to_string(frame.top) + " " + sizeOf(frame) + " client=" + sizeOf(client) + " view=" + sizeOf(view);
}

std::string shownMenu() {
    const HWND menu = FindWindowW(kPopupMenuClass, nullptr);
    if (!menu || !IsWindowVisible(menu)) return "no menu";
    RECT frame{};
    GetWindowRect(menu, &frame);
    return "menu " + sizeOf(frame);
}

std::string run(int argc, wchar_t **argv) {
    const std::wstring command = argv[2];
    if (command == L"menu") return shownMenu();
    const HWND window = FindWindowW(kClassName, kTitle);
    if (!window) return "none";
    if (command == L"show") return describe(window);
    if (command == L"post" && argc == 6) {
        const auto number = [](const wchar_t *text) { return std::wcstoull(text, nullptr, 0); };
        PostMessageW(window, static_cast<UINT>(number(argv[3])), static_cast<WPARAM>(number(argv[4])),
                     static_cast<LPARAM>(number(argv[5])));
        return "posted";
    }
    return "usage";
}

}  // namespace

int wmain(int argc, wchar_t **argv) {
    if (argc < 3) return 2;
    FILE *result = _wfopen(argv[1], L"wb");
    if (!result) return 2;
    std::fputs((run(argc, argv) + "\n").c_str(), result);
    std::fclose(result);
    return 0;
}
