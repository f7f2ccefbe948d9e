#pragma once
// One corlix per user session: the session-local mutex, and finding and raising the main
// window of the instance that already runs.

#include <windows.h>

namespace vantrel::runner {

inline constexpr wchar_t kSingleInstanceMutexName[] = L"Local\\Vantrel.SingleInstance";

// The first top-level window whose class and title are those of corlix's main window.
HWND findRunningMainWindow();

// Looks for the running instance's main window up to 20 times, 50 ms apart, and brings it
// to the front once found. Nothing happens when it never turns up.
void bringRunningInstanceToFront();

// Shows window, restores it from the minimised state and makes it the foreground window.
void showInFront(HWND window);

}  // namespace vantrel::runner
