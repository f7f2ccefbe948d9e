#pragma once
// The PowerShell script that installs WireGuard for Windows through winget, elevated by the
// system's consent prompt, byte for byte. The Linux stand-in for PowerShell recognises it by
// this exact text, so both sides include this header.

namespace vantrel::backend_scripts {

inline constexpr char kWireGuardInstallScript[] = R"ps1(Start-Process -FilePath "winget" -Verb RunAs -Wait -ArgumentList @(
  "install",
  "--id", "WireGuard.WireGuard",
  "-e",
  "--accept-source-agreements",
  "--accept-package-agreements"
))ps1";

}  // namespace vantrel::backend_scripts
