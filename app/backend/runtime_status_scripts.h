#pragma once
// The three PowerShell scripts behind the runtime status: other active tunnel adapters,
// other running tunnel services and the owner of the IPv4 default route. Kept byte for
// byte (LF line ends, final LF): the Linux stand-in for PowerShell recognises them by this
// exact text, so both sides include this header. Placeholders are filled in with
// vantrelFillScriptPlaceholder before a script runs.

namespace vantrel::runtime_scripts {

inline constexpr char kTunnelPlaceholder[] = "__TUNNEL__";
inline constexpr char kServicePlaceholder[] = "__SERVICE__";

// Labels "adapter:<name>" of active tunnel-like adapters other than the tunnel __TUNNEL__.
inline constexpr char kAdapterScript[] = R"ps1($ErrorActionPreference="SilentlyContinue"
$tunnel = '__TUNNEL__'
$labels = New-Object System.Collections.Generic.List[string]
function Add-Label([string]$value) {
  if (-not [string]::IsNullOrWhiteSpace($value) -and -not $labels.Contains($value)) {
    $labels.Add($value) | Out-Null
  }
}
try {
  Get-NetAdapter -IncludeHidden |
    Where-Object {
      $_.Name -ne $tunnel -and
      ($_.Status -eq 'Up' -or $_.Status -eq 'Connected') -and
      (
        $_.InterfaceDescription -match '(?i)(WireGuard|Wintun|Amnezia|WARP|Cloudflare)' -or
        $_.Name -match '(?i)(WireGuard|Wintun|Amnezia|WARP|Cloudflare|device[0-9_]+)'
      )
    } |
    ForEach-Object { Add-Label ("adapter:" + $_.Name) }
} catch {}
try {
  Get-CimInstance Win32_NetworkAdapter |
    Where-Object {
      $_.NetEnabled -eq $true -and
      (
        $_.Name -match '(?i)(WireGuard|Wintun|Amnezia|WARP|Cloudflare)' -or
        $_.NetConnectionID -match '(?i)(WireGuard|Wintun|Amnezia|WARP|Cloudflare|device[0-9_]+)' -or
        $_.ServiceName -match '(?i)(WireGuard|Wintun|Amnezia|WARP|Cloudflare)'
      )
    } |
    ForEach-Object {
      $name = $_.NetConnectionID
      if ([string]::IsNullOrWhiteSpace($name)) { $name = $_.Name }
      if ($name -ne $tunnel) { Add-Label ("adapter:" + $name) }
    }
} catch {}
$labels | Sort-Object -Unique
)ps1";

// Labels "service:<name>" of running tunnel services other than __SERVICE__.
inline constexpr char kServiceScript[] = R"ps1($ErrorActionPreference="SilentlyContinue"
$ownService = '__SERVICE__'
Get-CimInstance Win32_Service |
  Where-Object {
    (
      ($_.Name -like 'WireGuardTunnel$*' -and $_.Name -ne $ownService) -or
      $_.Name -like 'AmneziaWGTunnel$*' -or
      $_.Name -match '(?i)(CloudflareWARP|Cloudflare WARP|WARP)'
    ) -and
    $_.State -eq 'Running' -and
    $_.Name -ne 'WireGuardManager' -and
    $_.Name -ne 'AmneziaWGManager'
  } |
  ForEach-Object { "service:" + $_.Name } |
  Sort-Object -Unique
)ps1";

// Interface alias of the best IPv4 default route, or nothing.
inline constexpr char kRouteScript[] = R"ps1($ErrorActionPreference="SilentlyContinue"
$route = Get-NetRoute -AddressFamily IPv4 -DestinationPrefix '0.0.0.0/0' |
  Sort-Object RouteMetric, InterfaceMetric |
  Select-Object -First 1
if ($route) { $route.InterfaceAlias }
)ps1";

}  // namespace vantrel::runtime_scripts
