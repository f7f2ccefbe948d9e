/*
 * Reads how the process was started. A plain substring search decides whether to start hidden, and
 * the shell's own argument splitting gives the arguments for the app.
 */
#include "runner/win32/startup_options.h"

#include "platform/host/win32_text.h"

#include <windows.h>

#include <shellapi.h>

#include <cwchar>

namespace vantrel::runner {

bool startsHidden(const wchar_t *commandLine, int showCommand) {
    // A null command line counts as empty, so only the show command decides.
    const wchar_t *text = commandLine ? commandLine : L"";
    if (std::wcsstr(text, L"--background")) return true;
    if (std::wcsstr(text, L"--tray")) return true;
    return showCommand == SW_HIDE;
}

std::vector<std::string> entryArguments() {
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv) return arguments;
    // Starting at 1 skips the program path. The UTF-8 copies outlive the shell's array, which is
    // freed below.
    for (int i = 1; i < count; ++i) arguments.push_back(host::utf8FromWide(argv[i]));
    LocalFree(argv);
    return arguments;
}

}  // namespace vantrel::runner
