/*
 * Raises an instance that is already running by finding its main window. It walks the top-level
 * windows and matches both the class name and the title, and retries for a while because the
 * running instance may still be creating its window. findRunningMainWindow passes the address of a
 * local HWND through the enumeration's LPARAM. takeMainWindow writes the first match there and
 * stops the walk.
 */
#include "runner/win32/single_instance.h"

#include "runner/win32/window_identity.h"

#include <cwchar>

namespace vantrel::runner {
namespace {

constexpr int kFindAttempts = 20;
constexpr DWORD kFindIntervalMs = 50;
// Longer class names or titles cannot match, so this much of each is enough to compare.
constexpr int kNameCapacity = 128;

BOOL CALLBACK takeMainWindow(HWND window, LPARAM found) {
    if (!IsWindow(window)) return TRUE;
    wchar_t className[kNameCapacity] = {};
    wchar_t title[kNameCapacity] = {};
    GetClassNameW(window, className, kNameCapacity);
    GetWindowTextW(window, title, kNameCapacity);
    // Both strings must match exactly. A window with the right class but another title, or the
    // reverse, is skipped and enumeration goes on.
    if (std::wcscmp(className, kMainWindowClassName) != 0 || std::wcscmp(title, kMainWindowTitle) != 0) return TRUE;
    *reinterpret_cast<HWND *>(found) = window;
    return FALSE;  // the first match ends the enumeration
}

}  // namespace

HWND findRunningMainWindow() {
    HWND found = nullptr;
    EnumWindows(takeMainWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

void bringRunningInstanceToFront() {
    for (int attempt = 0; attempt < kFindAttempts; ++attempt) {
        if (const HWND window = findRunningMainWindow()) {
            showInFront(window);
            return;
        }
        // There is no pause after the last attempt, so a search that never succeeds makes 19
        // pauses, about 950 ms, before returning.
        if (attempt + 1 < kFindAttempts) Sleep(kFindIntervalMs);
    }
}

void showInFront(HWND window) {
    ShowWindow(window, SW_SHOW);
    ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
}

}  // namespace vantrel::runner
