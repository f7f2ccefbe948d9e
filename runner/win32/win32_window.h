#pragma once
// A top-level window of the class "PELMAR_RUNNER_WIN32_WINDOW": DPI-aware creation, the
// title-bar theme, one child content window that fills the client area, and the handling
// every window of the class shares. The class is registered with the first window and
// unregistered when the last window object is gone; the base class counts its live objects.

#include <windows.h>

#include <cstdint>

namespace vantrel::runner {

// Dots per inch of a monitor (an HMONITOR), as the UI engine reports it.
using DpiForMonitor = unsigned int (*)(std::uintptr_t monitor);

class Win32Window {
public:
    struct Point {
        int x;
        int y;
    };
    struct Size {
        int width;
        int height;
    };

    explicit Win32Window(DpiForMonitor dpiForMonitor);
    // Virtual operations in this order: destructor, HandleWindowMessage, OnWindowCreated,
    // OnWindowDestroyed.
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Creates the window, not yet visible, at origin with size in logical pixels, scaled to
    // the DPI of the monitor nearest to origin. The result of OnWindowCreated.
    bool Create(const wchar_t *title, Point origin, Size size);
    // Shows the window normally.
    void Show();
    // Calls OnWindowDestroyed, destroys the window and, once no window object of the class
    // is left, unregisters the class.
    void Destroy();
    void SetQuitOnClose(bool quitOnClose) { _quitOnClose = quitOnClose; }
    // Parents content to this window, sizes it to the client area and focuses it.
    void SetChildContent(HWND content);

    HWND GetHandle() const { return _window; }
    RECT GetClientArea() const;

protected:
    // Messages the window procedure hands to this object (after the non-client creation).
    virtual LRESULT HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    virtual bool OnWindowCreated() { return true; }
    virtual void OnWindowDestroyed() {}

private:
    struct MessageRoute;
    static const MessageRoute kMessageRoutes[];

    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    void fitChildContent();

    LRESULT onDestroy(HWND window, WPARAM wparam, LPARAM lparam);
    LRESULT onSize(HWND window, WPARAM wparam, LPARAM lparam);
    LRESULT onActivate(HWND window, WPARAM wparam, LPARAM lparam);
    LRESULT onDpiChanged(HWND window, WPARAM wparam, LPARAM lparam);
    LRESULT onColorizationChanged(HWND window, WPARAM wparam, LPARAM lparam);

    DpiForMonitor _dpiForMonitor;
    HWND _window = nullptr;
    HWND _childContent = nullptr;
    bool _quitOnClose = false;
};

}  // namespace vantrel::runner
