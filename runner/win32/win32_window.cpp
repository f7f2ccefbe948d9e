/*
 * Window objects share one window class, registered on the first Create. A static window procedure
 * finds the object through the window's user data, which is set on WM_NCCREATE from the creation
 * parameter. HandleWindowMessage looks messages up in a small table of member handlers and leaves
 * the rest to the default procedure; subclasses override it and the two hooks. A file-level count
 * of live objects, kept by the constructor and destructor, decides when Destroy may unregister the
 * class. Destroy can run twice for one window: once directly, and once from WM_DESTROY, which
 * clears the handle first.
 */
#include "runner/win32/win32_window.h"

#include "runner/win32/resource_ids.h"
#include "runner/win32/window_identity.h"

#include <dwmapi.h>

namespace vantrel::runner {
namespace {

// Not named in every SDK's headers: the immersive dark mode attribute of the window manager.
constexpr DWORD kDwmUseImmersiveDarkMode = 20;
constexpr wchar_t kPersonalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kAppsUseLightTheme[] = L"AppsUseLightTheme";

// Counts objects, not windows. It drops only in the destructor, so Destroy on an object that still
// lives keeps the class registered.
int liveWindowObjects = 0;
bool classRegistered = false;

void registerWindowClass(WNDPROC procedure) {
    if (classRegistered) return;
    WNDCLASSW windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(VANTREL_IDI_PROGRAM_ICON));
    windowClass.lpszClassName = kMainWindowClassName;
    // A failed registration leaves the flag false, so the next Create tries again.
    classRegistered = RegisterClassW(&windowClass) != 0;
}

// Fails while a window of the class is still being destroyed (Destroy reached from its destroy
// message); the Destroy that called DestroyWindow tries again once it returns.
void unregisterWindowClass() {
    if (classRegistered && UnregisterClassW(kMainWindowClassName, GetModuleHandleW(nullptr))) classRegistered = false;
}

// Scales the non-client area (title bar, borders) with the monitor's DPI; the function only
// exists on Windows 10 1607 and later, so it is looked up rather than linked.
void enableNonClientDpiScaling(HWND window) {
    // The module is already loaded in any process that makes windows, so this only adds a
    // reference, which FreeLibrary drops again.
    const HMODULE user32 = LoadLibraryW(L"User32.dll");
    if (!user32) return;
    using EnableNonClientDpiScalingFunction = BOOL(WINAPI *)(HWND);
    const auto enable = reinterpret_cast<EnableNonClientDpiScalingFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable) enable(window);
    FreeLibrary(user32);
}

// Dark title bar when the user's apps theme is dark; unchanged when the value is unreadable.
void applyTitleBarTheme(HWND window) {
    DWORD lightTheme = 0;
    DWORD size = sizeof lightTheme;
    const LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, kAppsUseLightTheme, RRF_RT_REG_DWORD, nullptr, &lightTheme, &size);
    if (status != ERROR_SUCCESS) return;
    // A value of 0 means dark; any non-zero value means light.
    const BOOL dark = lightTheme == 0 ? TRUE : FALSE;
    DwmSetWindowAttribute(window, kDwmUseImmersiveDarkMode, &dark, sizeof dark);
}

int scaled(int logical, double scale) {
    // Truncates toward zero. At scale 1.5, 100 logical pixels give 150, and 101 give 151 because
    // 151.5 is cut.
    return static_cast<int>(logical * scale);
}

}  // namespace

struct Win32Window::MessageRoute {
    UINT message;
    LRESULT (Win32Window::*handle)(HWND, WPARAM, LPARAM);
};

const Win32Window::MessageRoute Win32Window::kMessageRoutes[] = {
    {WM_DESTROY, &Win32Window::onDestroy},
    {WM_SIZE, &Win32Window::onSize},
    {WM_ACTIVATE, &Win32Window::onActivate},
    {WM_DPICHANGED, &Win32Window::onDpiChanged},
    {WM_DWMCOLORIZATIONCOLORCHANGED, &Win32Window::onColorizationChanged},
};

Win32Window::Win32Window(DpiForMonitor dpiForMonitor) : _dpiForMonitor(dpiForMonitor) {
    ++liveWindowObjects;
}

Win32Window::~Win32Window() {
    --liveWindowObjects;
    Destroy();
}

bool Win32Window::Create(const wchar_t *title, Point origin, Size size) {
    // Calling Create again replaces this object's earlier window, and OnWindowDestroyed runs
    // first.
    Destroy();
    registerWindowClass(WindowProcedure);

    const HMONITOR monitor = MonitorFromPoint(POINT{origin.x, origin.y}, MONITOR_DEFAULTTONEAREST);
    // For example, 96 DPI gives scale 1.0 and 120 DPI gives 1.25, so an 800 by 600 request becomes
    // 1000 by 750.
    const double scale = _dpiForMonitor(reinterpret_cast<std::uintptr_t>(monitor)) / 96.0;
    const HWND window =
        CreateWindowW(kMainWindowClassName, title, WS_OVERLAPPEDWINDOW, scaled(origin.x, scale), scaled(origin.y, scale),
                      scaled(size.width, scale), scaled(size.height, scale), nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window) return false;
    applyTitleBarTheme(window);
    return OnWindowCreated();
}

void Win32Window::Show() {
    ShowWindow(_window, SW_SHOWNORMAL);
}

void Win32Window::Destroy() {
    // Runs on every Destroy, even with no window and on the repeated call from onDestroy. From
    // ~Win32Window the call reaches only the base's empty version, because the derived part is
    // already gone.
    OnWindowDestroyed();
    _childContent = nullptr;  // a child window goes with its parent
    if (_window) {
        DestroyWindow(_window);
        _window = nullptr;
    }
    if (liveWindowObjects == 0) unregisterWindowClass();
}

void Win32Window::SetChildContent(HWND content) {
    _childContent = content;
    SetParent(content, _window);
    fitChildContent();
    SetFocus(content);
}

void Win32Window::fitChildContent() {
    const RECT frame = GetClientArea();
    // The client rectangle starts at 0,0, so the content covers the whole client area.
    MoveWindow(_childContent, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
}

RECT Win32Window::GetClientArea() const {
    RECT frame{};
    GetClientRect(_window, &frame);
    return frame;
}

LRESULT CALLBACK Win32Window::WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Before WM_NCCREATE the user data is zero, so earlier messages go straight to the default
    // procedure. WM_NCCREATE itself also falls through to DefWindowProcW, which lets creation
    // continue.
    if (message == WM_NCCREATE) {
        const auto *creation = reinterpret_cast<const CREATESTRUCTW *>(lparam);
        auto *self = static_cast<Win32Window *>(creation->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->_window = window;
        enableNonClientDpiScaling(window);
    } else if (auto *self = reinterpret_cast<Win32Window *>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
        return self->HandleWindowMessage(window, message, wparam, lparam);
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    for (const MessageRoute &route : kMessageRoutes) {
        if (route.message == message) return (this->*route.handle)(window, wparam, lparam);
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::onDestroy(HWND, WPARAM, LPARAM) {
    // Clearing the handle first keeps Destroy from calling DestroyWindow on a window already being
    // destroyed. Here the class cannot be unregistered yet, and the outer Destroy tries again.
    _window = nullptr;
    Destroy();
    // Only a window set to quit on close ends the message loop. Otherwise the program keeps
    // running after the window is gone.
    if (_quitOnClose) PostQuitMessage(0);
    return 0;
}

LRESULT Win32Window::onSize(HWND, WPARAM, LPARAM) {
    if (_childContent) fitChildContent();
    return 0;
}

LRESULT Win32Window::onActivate(HWND, WPARAM, LPARAM) {
    if (_childContent) SetFocus(_childContent);
    return 0;
}

LRESULT Win32Window::onDpiChanged(HWND window, WPARAM, LPARAM lparam) {
    const auto *suggested = reinterpret_cast<const RECT *>(lparam);
    // The lparam of WM_DPICHANGED holds the rectangle the system suggests for the new DPI. Moving
    // there causes WM_SIZE, which refits the child content.
    SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left, suggested->bottom - suggested->top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
}

LRESULT Win32Window::onColorizationChanged(HWND window, WPARAM, LPARAM) {
    // The registry is read again on each change, so switching the apps theme updates the title bar
    // of a window that is already open.
    applyTitleBarTheme(window);
    return 0;
}

}  // namespace vantrel::runner
