#pragma once
// The Windows-like environment the real binaries fill in on Linux where it is missing
// (SystemDrive, ProgramData, ProgramFiles, ProgramFiles(x86), USERPROFILE, APPDATA, and
// TEMP and TMP in the profile as on Windows). Plain C++ so the stand-ins without Qt fill it
// in exactly as the Qt programs do.

#include <string>

namespace vantrel::host {

// Login name of the effective user; "user" and the uid when it has none, so that two users
// without a name never share a profile.
std::string loginName();

// Sets each of the variables above that is not set at all; a set variable, even an empty
// one, stays as it is.
void applyWindowsEnvironmentDefaults();

}  // namespace vantrel::host
