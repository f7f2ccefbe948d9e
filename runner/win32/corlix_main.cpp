// corlix.exe: the program the user starts. One instance per user session; a second start
// raises the running window (unless started hidden) and exits 0. Otherwise it hosts the UI
// engine running app.so in the main window, puts up the tray icon and runs the message loop
// until the tray's "Exit".

#include "runner/win32/engine_library.h"
#include "runner/win32/pelmar_window.h"
#include "runner/win32/single_instance.h"
#include "runner/win32/startup_options.h"
#include "runner/win32/window_identity.h"

#include <windows.h>

#include <objbase.h>

#include <cstdio>
#include <iostream>

namespace {

using namespace vantrel::runner;

constexpr int kExitNormal = 0;
constexpr int kExitFailure = 1;

// Joins the console of the starting process when it has one. Under a debugger without one,
// a new console is made and the standard streams (the engine's too) are pointed at it.
void attachConsole(EngineLibrary &engine) {
    if (AttachConsole(ATTACH_PARENT_PROCESS) || !IsDebuggerPresent()) return;
    if (!AllocConsole()) return;
    std::freopen("CONOUT$", "w", stdout);
    std::freopen("CONOUT$", "w", stderr);
    std::ios::sync_with_stdio();
    if (engine.load()) engine.api().vantrel_engine_resync_output_streams();
}

int runMainWindow(EngineLibrary &engine, bool startHidden) {
    if (!engine.load()) return kExitFailure;
    PelmarWindow window(engine.api(), EngineProject::fromDataDirectory(entryArguments()), startHidden);
    if (!window.Create(kMainWindowTitle, {10, 10}, {980, 720})) return kExitFailure;
    window.SetQuitOnClose(true);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return kExitNormal;
}

}  // namespace

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t *commandLine, int showCommand) {
    EngineLibrary engine;
    attachConsole(engine);
    const bool startHidden = startsHidden(commandLine, showCommand);

    const HANDLE mutex = CreateMutexW(nullptr, TRUE, kSingleInstanceMutexName);
    if (!mutex) return kExitFailure;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        if (!startHidden) bringRunningInstanceToFront();
        CloseHandle(mutex);
        return kExitNormal;
    }
    if (findRunningMainWindow()) {
        if (!startHidden) bringRunningInstanceToFront();
        ReleaseMutex(mutex);
        CloseHandle(mutex);
        return kExitNormal;
    }

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const int exitCode = runMainWindow(engine, startHidden);
    CoUninitialize();
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    return exitCode;
}
