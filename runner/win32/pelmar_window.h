#pragma once
// corlix's main window: hosts the UI engine's view as its child content, owns the tray icon
// (which shows the VPN state the app tells), hides instead of closing, and ends the program
// only through the tray's "Exit".

#include "runner/win32/engine_library.h"
#include "runner/win32/tray_icon.h"
#include "runner/win32/win32_window.h"

#include <optional>
#include <vector>

namespace vantrel::runner {

class PelmarWindow : public Win32Window {
public:
    // engine must outlive the window.
    PelmarWindow(const VantrelEngineApi &engine, EngineProject project, bool startHidden);
    ~PelmarWindow() override;

protected:
    LRESULT HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    bool OnWindowCreated() override;
    void OnWindowDestroyed() override;

private:
    struct OwnMessage;
    static const OwnMessage kOwnMessages[];

    std::optional<LRESULT> onClose(WPARAM wparam, LPARAM lparam);
    std::optional<LRESULT> onFontChange(WPARAM wparam, LPARAM lparam);
    std::optional<LRESULT> onTrayCallback(WPARAM wparam, LPARAM lparam);
    std::optional<LRESULT> onCommand(WPARAM wparam, LPARAM lparam);

    void perform(TrayAction action);
    void exitProgram();
    static void showAfterFirstFrame(void *window);
    // The app's VPN state: tip and icon always, a notice only while the window is hidden.
    static void onVpnState(void *window, const VantrelVpnState *state);

    const VantrelEngineApi &_engine;
    EngineProject _project;
    std::vector<const char *> _entryArguments;  // points into _project
    VantrelEngineProject _engineProject{};      // points into _project
    bool _startHidden;
    VantrelViewController *_viewController = nullptr;
    TrayIcon _trayIcon;
    bool _exiting = false;
};

}  // namespace vantrel::runner
