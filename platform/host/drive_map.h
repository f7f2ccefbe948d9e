#pragma once
// Windows path text on a Linux host: which native directory stands in for a drive, and how a
// path like C:\ProgramData\Corlix\auth.log turns into a native path. Plain C++ so the
// service and the tool stand-ins share it with the client.

#include <string>

namespace vantrel::host {

// Native directory standing in for drive `letter`: VANTREL_DRIVE_<LETTER> when set, for C:
// the build's default, for other drives a sibling "drive_<letter>" of the C: directory.
std::string driveRoot(char letter);

// Windows path text to a native path. A drive-qualified path is rooted at its drive's
// directory; backslashes become slashes; a native absolute path passes through.
std::string nativePathOf(const std::string &windowsPath);

}  // namespace vantrel::host
