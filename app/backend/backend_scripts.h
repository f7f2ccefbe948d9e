#pragma once
// The two PowerShell scripts of the tunnel service control, byte for byte (LF line ends,
// final LF): the state of the tunnel's adapter after a teardown, and the process id of its
// tunnel service. The Linux stand-in for PowerShell recognises them by this exact text,
// so both sides include this header.

namespace vantrel::backend_scripts {

// Inserted as it is, inside double quotes: the tunnel name is the app's own constant.
inline constexpr char kTunnelPlaceholder[] = "__TUN__";
// Inserted with every ' doubled (vantrelFillScriptPlaceholder).
inline constexpr char kServicePlaceholder[] = "__SVC__";

// Three lines: adapter=<status>|missing, route=present|missing (default route on the
// adapter), ip=present|missing.
inline constexpr char kAdapterStateScript[] = R"ps1($ErrorActionPreference = "SilentlyContinue"
$tun = "__TUN__"
$adapter = Get-NetAdapter -Name $tun
$route = Get-NetRoute -InterfaceAlias $tun | Where-Object { $_.DestinationPrefix -eq '0.0.0.0/0' -or $_.DestinationPrefix -eq '::/0' }
$ip = Get-NetIPAddress -InterfaceAlias $tun
if ($null -eq $adapter) { "adapter=missing" } else { "adapter=" + $adapter.Status }
if ($null -eq $route) { "route=missing" } else { "route=present" }
if ($null -eq $ip) { "ip=missing" } else { "ip=present" }
)ps1";

// The process id of the service __SVC__, nothing when there is no such service. The name
// holds a "$", so it goes into a single-quoted string, where PowerShell reads it as it is.
inline constexpr char kServicePidScript[] = R"ps1($ErrorActionPreference = "SilentlyContinue"
$name = '__SVC__'
$svc = Get-CimInstance Win32_Service -Filter "Name='$name'"
if ($null -eq $svc) { exit 0 }
[Console]::WriteLine($svc.ProcessId)
)ps1";

}  // namespace vantrel::backend_scripts
