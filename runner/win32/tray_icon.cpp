/*
 * Keeps one notification-area record and reuses it. add fills it and registers the icon, VPN-state
 * updates rewrite only the icon and tip in that record, and notices send a copy of it so the
 * stored flags stay untouched. The menu table both builds the popup and maps the command
 * identifier that comes back to an action. The event table maps the icon's callback events, so the
 * main window only forwards messages here.
 */
#include "runner/win32/tray_icon.h"

#include "platform/host/win32_text.h"
#include "runner/win32/resource_ids.h"

#include <algorithm>
#include <cwchar>
#include <iterator>

namespace vantrel::runner {
namespace {

constexpr UINT kIconId = 1;
constexpr wchar_t kTip[] = L"Vantrel";
constexpr UINT kSeparator = 0;
constexpr wchar_t kNoticeTitle[] = L"Vantrel";

// Copies text into a fixed field of the record, cut so that no UTF-16 pair is split.
template <std::size_t N>
void copyField(wchar_t (&field)[N], const std::wstring &text) {
    std::size_t length = std::min(text.size(), N - 1);
    // When the text is cut and the last kept unit is the first half of a surrogate pair, that half
    // is dropped too. For a 128-unit field and a 200-unit text, length starts at 127 and becomes
    // 126 if text[126] is a high surrogate.
    if (length > 0 && length < text.size() && IS_HIGH_SURROGATE(text[length - 1])) --length;
    text.copy(field, length);
    field[length] = L'\0';
}

HICON loadIcon(int id) {
    return LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id));
}

struct MenuEntry {
    UINT id;  // kSeparator for a separator, which has no text and no action
    const wchar_t *text;
    std::optional<TrayAction> action;
};

constexpr MenuEntry kMenu[] = {
    MenuEntry{1001, L"Open Vantrel", TrayAction::OpenWindow},
    MenuEntry{kSeparator, nullptr, std::nullopt},
    MenuEntry{1002, L"Connect VPN", TrayAction::Connect},
    MenuEntry{1003, L"Disconnect VPN", TrayAction::Disconnect},
    MenuEntry{kSeparator, nullptr, std::nullopt},
    MenuEntry{1004, L"Exit", TrayAction::Exit},
};

struct EventReaction {
    WORD event;
    TrayAction action;
};

constexpr EventReaction kEventReactions[] = {
    {WM_CONTEXTMENU, TrayAction::ShowMenu},
    {WM_RBUTTONUP, TrayAction::ShowMenu},
    {WM_LBUTTONUP, TrayAction::OpenWindow},
    {WM_LBUTTONDBLCLK, TrayAction::OpenWindow},
};

}  // namespace

void TrayIcon::add(HWND owner) {
    // A null owner, or an icon that is already up, leaves everything unchanged, so a second add
    // never registers a second icon.
    if (!owner || _added) return;
    _record = NOTIFYICONDATAW{};
    _record.cbSize = sizeof(NOTIFYICONDATAW);
    _record.hWnd = owner;
    _record.uID = kIconId;
    _record.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    _record.uCallbackMessage = kCallbackMessage;
    _record.hIcon = loadIcon(VANTREL_IDI_PROGRAM_ICON);
    // The terminator comes from the record zeroed above.
    std::wcsncpy(_record.szTip, kTip, std::size(_record.szTip) - 1);
    // If the shell refuses the icon, _added stays false. Later state updates are then only stored,
    // notices do nothing, and add may be tried again.
    if (!Shell_NotifyIconW(NIM_ADD, &_record)) return;
    _added = true;
    // Version 4: the callback's second parameter carries the event in its low 16 bits.
    _record.uVersion = NOTIFYICON_VERSION_4;
    Shell_NotifyIconW(NIM_SETVERSION, &_record);
    // A state told before the icon existed is shown now.
    if (_vpnState) applyVpnState();
}

void TrayIcon::showVpnState(const TrayState &state) {
    _vpnState = state;
    if (_added) applyVpnState();
}

void TrayIcon::applyVpnState() {
    _record.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    // The identifier and owner kept in the record are what tell the shell which icon to modify.
    _record.hIcon = loadIcon(_vpnState->icon == TrayIconVariant::VpnOn ? VANTREL_IDI_TRAY_VPN_ON : VANTREL_IDI_TRAY_VPN_OFF);
    copyField(_record.szTip, host::wideFromUtf8(_vpnState->tip));
    Shell_NotifyIconW(NIM_MODIFY, &_record);
}

void TrayIcon::showNotice(const std::string &text) {
    if (!_added) return;
    // Works on a copy that carries only NIF_INFO, so the balloon leaves the icon and tip as they
    // are and the stored record keeps its flags.
    NOTIFYICONDATAW balloon = _record;
    balloon.uFlags = NIF_INFO;
    balloon.dwInfoFlags = NIIF_INFO;
    copyField(balloon.szInfoTitle, kNoticeTitle);
    copyField(balloon.szInfo, host::wideFromUtf8(text));
    Shell_NotifyIconW(NIM_MODIFY, &balloon);
}

void TrayIcon::remove() {
    if (!_added) return;
    Shell_NotifyIconW(NIM_DELETE, &_record);
    // After removal, add may put the icon up again, and the stored VPN state is reapplied then.
    _added = false;
}

std::optional<TrayAction> TrayIcon::actionForEvent(LPARAM lparam) {
    // Reading the event from the low word relies on the version 4 behaviour set in add.
    const WORD event = LOWORD(lparam);
    for (const EventReaction &reaction : kEventReactions) {
        if (reaction.event == event) return reaction.action;
    }
    return std::nullopt;
}

std::optional<TrayAction> TrayIcon::actionForCommand(WPARAM wparam) {
    const UINT id = LOWORD(wparam);
    for (const MenuEntry &entry : kMenu) {
        // Separators have identifier 0 and no action, so a command of 0 yields none as well. The
        // first matching entry wins.
        if (entry.id == id) return entry.action;
    }
    return std::nullopt;
}

void TrayIcon::showMenu(HWND owner) {
    const HMENU menu = CreatePopupMenu();
    if (!menu) return;
    for (const MenuEntry &entry : kMenu) {
        if (entry.id == kSeparator) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        } else {
            AppendMenuW(menu, MF_STRING, entry.id, entry.text);
        }
    }
    POINT cursor{};
    GetCursorPos(&cursor);
    // The owner must be in front, or the menu does not close when the user clicks elsewhere.
    SetForegroundWindow(owner);
    // With no TPM_RETURNCMD, the chosen entry's identifier reaches owner as WM_COMMAND, and
    // actionForCommand maps it back to an action.
    TrackPopupMenu(menu, TPM_BOTTOMALIGN | TPM_LEFTALIGN | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, owner, nullptr);
    DestroyMenu(menu);
    // Lets the owner's queue move on, so the menu opens and closes properly the next time.
    PostMessageW(owner, WM_NULL, 0, 0);
}

}  // namespace vantrel::runner
