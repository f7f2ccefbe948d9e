#pragma once
// The Windows environment variables the client reads (ProgramData, APPDATA, USERPROFILE, ...).

#include <QString>
#include <optional>

namespace vantrel {

// The variable's value as it stands, or none when it is not set.
std::optional<QString> environmentValue(const char *name);

// The value when it is set and not blank after trimming, as it stands (untrimmed).
std::optional<QString> presentEnvironmentValue(const char *name);

// On Linux the real binaries fill in a Windows-like environment where it is missing
// (SystemDrive, ProgramData, ProgramFiles, ProgramFiles(x86), USERPROFILE, APPDATA, TEMP,
// TMP), and TMPDIR, when unset, becomes the native directory of TEMP once that is made
// private to the user. Nothing happens on Windows or for variables that are already set.
void applyWindowsEnvironmentDefaults();

}  // namespace vantrel
