#pragma once
// corlix's notification-area icon: its record (identifier 1, callback message 32810, icon
// 101, tip "Vantrel", notification behaviour version 4), what its mouse and keyboard events
// and its popup menu's entries ask the main window to do, and the menu itself. Once the app
// tells the VPN state, the tip and the icon (102 while the VPN is on, 103 otherwise) follow
// it, and its notices show as the icon's balloon.

#include "runner/common/tray_state.h"

#include <windows.h>

#include <shellapi.h>

#include <optional>

namespace vantrel::runner {

enum class TrayAction { ShowMenu, OpenWindow, Connect, Disconnect, Exit };

class TrayIcon {
public:
    // The application message range start plus 42.
    static constexpr UINT kCallbackMessage = WM_APP + 42;

    // Puts the icon up for owner unless it is up already; on failure there is no icon.
    void add(HWND owner);
    void remove();
    bool added() const { return _added; }
    // Kept for an icon put up later; the tip is cut to what the record holds.
    void showVpnState(const TrayState &state);
    // The text (UTF-8) as the icon's balloon, titled "Vantrel"; nothing without an icon.
    void showNotice(const std::string &text);

    // The action for the event in the low 16 bits of a callback's second parameter; none
    // for events the tray leaves to the default handling.
    static std::optional<TrayAction> actionForEvent(LPARAM lparam);
    // The action for a menu command identifier; none for identifiers not of the menu.
    static std::optional<TrayAction> actionForCommand(WPARAM wparam);
    // Tracks the popup menu at the cursor; the chosen entry arrives at owner as a command.
    static void showMenu(HWND owner);

private:
    void applyVpnState();

    NOTIFYICONDATAW _record{};
    std::optional<TrayState> _vpnState;
    bool _added = false;
};

}  // namespace vantrel::runner
