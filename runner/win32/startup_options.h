#pragma once
// What corlix takes from how it was started: whether to stay hidden, and the arguments it
// hands on to the app.

#include <string>
#include <vector>

namespace vantrel::runner {

// "--background" or "--tray" anywhere in the command line (without the program name), so
// "--trayicon" counts too; or a show command of 0 (hide) from the starter.
bool startsHidden(const wchar_t *commandLine, int showCommand);

// Every argument after the program name, in UTF-8.
std::vector<std::string> entryArguments();

}  // namespace vantrel::runner
