# Task script of VantrelService on Windows, started by the service as
#   powershell.exe -NoProfile -ExecutionPolicy RemoteSigned -File vantrel_vpn_task.ps1 -Action <action>
#   -Action Connect     install and start WireGuardTunnel$CorlixDev1 from the managed
#                       configuration (a tunnel service left from before is replaced) and
#                       set it to start on demand, so a reboot does not bring it back
#   -Action Disconnect  stop and remove that tunnel service (nothing to do when absent)
#   -Action StartAutomatic  let that tunnel service start with Windows, so the tunnel is up
#                       again after a restart, before anyone logs on (it must be installed)
#   -Action StartOnDemand   let it start only on demand again (nothing to do when absent)
# Exit codes: 0 done; 2 Connect refused because another VPN is active; 1 anything else.
# The service gives the script 120 s; every wait below stays well inside that.
param(
    [string]$Action = ''
)

Set-StrictMode -Version 2
$ErrorActionPreference = 'Stop'

$Tunnel = 'CorlixDev1'
$ServiceName = 'WireGuardTunnel$CorlixDev1'
$Config = 'C:\ProgramData\Corlix\CorlixDev1.conf'
# Adapters of other VPN products, by the driver text Windows shows for them.
$OtherVpnAdapters = 'WireGuard|Wintun|TAP-Windows|OpenVPN|AnyConnect|Fortinet|PANGP|Juniper|Pulse Secure|SonicWall|Tailscale|ZeroTier'

function Find-WireGuard {
    $installed = Join-Path $env:ProgramFiles 'WireGuard\wireguard.exe'
    if (Test-Path -LiteralPath $installed -PathType Leaf) { return $installed }
    $onPath = Get-Command 'wireguard.exe' -ErrorAction SilentlyContinue
    if ($onPath) { return $onPath.Source }
    throw 'wireguard.exe not found'
}

function Test-OtherVpnActive {
    $tunnels = @(Get-Service -Name 'WireGuardTunnel$*' -ErrorAction SilentlyContinue |
        Where-Object { $_.Name -ne $ServiceName -and $_.Status -eq 'Running' })
    if ($tunnels.Count -gt 0) { return $true }
    $adapters = @(Get-NetAdapter -ErrorAction SilentlyContinue |
        Where-Object { $_.Status -eq 'Up' -and $_.Name -ne $Tunnel -and $_.InterfaceDescription -match $OtherVpnAdapters })
    return $adapters.Count -gt 0
}

function Test-TunnelServiceInstalled {
    return $null -ne (Get-Service -Name $ServiceName -ErrorAction SilentlyContinue)
}

function Remove-TunnelService([string]$WireGuard) {
    # Tool output goes to the host, never into a function's result.
    & $WireGuard /uninstalltunnelservice $Tunnel | Out-Host
    if ($LASTEXITCODE -ne 0) { throw "uninstalltunnelservice failed exit=$LASTEXITCODE" }
    $deadline = (Get-Date).AddSeconds(30)
    while ((Test-TunnelServiceInstalled) -and (Get-Date) -lt $deadline) { Start-Sleep -Milliseconds 250 }
    if (Test-TunnelServiceInstalled) { throw "$ServiceName still installed" }
}

function Invoke-Connect {
    if (Test-OtherVpnActive) {
        Write-Host 'vantrel_vpn_task: another VPN is active'
        return 2
    }
    $wireGuard = Find-WireGuard
    if (Test-TunnelServiceInstalled) { Remove-TunnelService $wireGuard }
    if (-not (Test-Path -LiteralPath $Config -PathType Leaf)) { throw "configuration missing: $Config" }
    & $wireGuard /installtunnelservice $Config | Out-Host
    if ($LASTEXITCODE -ne 0) { throw "installtunnelservice failed exit=$LASTEXITCODE" }
    # WireGuard installs it to start with Windows. The tunnel is up either way, so a
    # refusal here is reported but does not fail the connect. (`sc` alone is Set-Content.)
    & sc.exe config $ServiceName start= demand | Out-Host
    if ($LASTEXITCODE -ne 0) { Write-Host "vantrel_vpn_task: sc config start= demand failed exit=$LASTEXITCODE" }
    return 0
}

function Invoke-Disconnect {
    if (Test-TunnelServiceInstalled) { Remove-TunnelService (Find-WireGuard) }
    return 0
}

function Set-TunnelStartType([string]$Type) {
    if (-not (Test-TunnelServiceInstalled)) {
        if ($Type -eq 'demand') { return 0 }
        throw "$ServiceName is not installed"
    }
    & sc.exe config $ServiceName start= $Type | Out-Host
    if ($LASTEXITCODE -ne 0) { throw "sc config start= $Type failed exit=$LASTEXITCODE" }
    return 0
}

try {
    switch ($Action) {
        'Connect' { exit (Invoke-Connect) }
        'Disconnect' { exit (Invoke-Disconnect) }
        'StartAutomatic' { exit (Set-TunnelStartType 'auto') }
        'StartOnDemand' { exit (Set-TunnelStartType 'demand') }
        default { throw "unknown action '$Action'" }
    }
} catch {
    Write-Host ("vantrel_vpn_task: " + $_.Exception.Message)
    exit 1
}
