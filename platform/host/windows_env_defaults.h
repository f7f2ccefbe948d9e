#pragma once
// The Windows-like environment the real binaries fill in on Linux where it is missing
// (SystemDrive, ProgramData, ProgramFiles, ProgramFiles(x86), USERPROFILE, APPDATA). Plain
// C++ so the stand-ins without Qt fill it in exactly as the Qt programs do.

#include <string>

namespace vantrel::host {

// Login name of the effective user; "user" when it has none.
std::string loginName();

// Sets each of the variables above that is not set at all; a set variable, even an empty
// one, stays as it is.
void applyWindowsEnvironmentDefaults();

}  // namespace vantrel::host
