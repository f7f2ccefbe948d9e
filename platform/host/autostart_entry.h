#pragma once
// The per-user entry that starts corlix hidden when the user logs on. On Windows it is the
// value "Vantrel" under HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run (a
// REG_SZ: the quoted program and "--background"); elsewhere the XDG autostart entry
// "vantrel.desktop" in $XDG_CONFIG_HOME/autostart (~/.config/autostart when that is not an
// absolute path) with the same command. Reading looks at what is there now, so an entry
// removed by hand reads as none. Plain C++, so the Windows programs and their tests share it.

#include <optional>
#include <string>

namespace vantrel::host {

inline constexpr char kAutostartArgument[] = "--background";

// The command the entry holds, as the system runs it; none when there is no entry (or the
// entry is switched off).
std::optional<std::string> readAutostartCommand();
// Registers `program` (a native path, UTF-8) with kAutostartArgument; false when it cannot.
bool writeAutostartEntry(const std::string &program);
// False when an entry is left behind.
bool removeAutostartEntry();

#ifndef _WIN32
// The entry's file, and the Exec value of an entry for `program`; none for a program whose
// path no entry can hold (a line break).
std::string autostartEntryPath();
std::optional<std::string> autostartExecValue(const std::string &program);
#endif

}  // namespace vantrel::host
