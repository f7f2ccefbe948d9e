#pragma once
// Where a program named by the client really lives. On Windows the name is used as it is.
// On Linux the Windows tool names (sc, whoami, attrib, icacls, powershell, wg.exe,
// wireguard.exe, winget, cmd, wsl.exe) go to the vantrel-wintools stand-ins, and Windows
// path text (C:\Program Files\WireGuard\wg.exe) goes through the drive mapping.

#include <QString>

namespace vantrel {

// Directory that holds the stand-in links: VANTREL_WINTOOLS_DIR when set, else the one the
// build placed next to the binaries.
QString wintoolsDirectory();

QString resolveProgram(const QString &program);

}  // namespace vantrel
