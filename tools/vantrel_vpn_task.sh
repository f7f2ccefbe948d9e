#!/bin/sh
# Task script of VantrelService on Linux, with the contract of vantrel_vpn_task.ps1 on
# Windows, driven through the stand-ins of wireguard.exe and sc:
#   -Action Connect     install and start WireGuardTunnel$CorlixDev1 from the managed
#                       configuration (a tunnel service left from before is replaced) and
#                       set it to start on demand, so a reboot does not bring it back
#   -Action Disconnect  stop and remove that tunnel service (nothing to do when absent)
#   -Action StartAutomatic  let that tunnel service start with the system, so the tunnel is
#                       up again after a restart (it must be installed)
#   -Action StartOnDemand   let it start only on demand again (nothing to do when absent)
# Exit codes: 0 done; 2 Connect refused because another VPN is active; 1 anything else.
# The stand-ins are found in VANTREL_WINTOOLS_DIR, else in ../wintools beside this script.
set -u

tunnel=CorlixDev1
service='WireGuardTunnel$CorlixDev1'
config='C:\ProgramData\Corlix\CorlixDev1.conf'

log() { echo "vantrel_vpn_task: $*" >&2; }

action=
while [ $# -gt 0 ]; do
  case "$1" in
    -Action) [ $# -ge 2 ] || break; action=$2; shift 2 ;;
    *) shift ;;
  esac
done

tools=${VANTREL_WINTOOLS_DIR:-$(dirname "$0")/../wintools}

# Another VPN is an interface of another tunnel (tun or WireGuard: link type "none") that
# is up in this network namespace.
other_vpn_active() {
  for dir in /sys/class/net/*; do
    name=${dir##*/}
    [ "$name" = "$tunnel" ] && continue
    [ "$(cat "$dir/type" 2>/dev/null)" = 65534 ] || continue
    flags=$(cat "$dir/flags" 2>/dev/null) || continue
    if [ $((flags & 1)) -eq 1 ]; then
      log "another VPN is active: $name"
      return 0
    fi
  done
  return 1
}

# Returns 0 when the tunnel service is installed, 1 when the service manager says it does
# not exist (error 1060), 2 when it gave no usable answer.
tunnel_service_state() {
  output=$("$tools/sc" query "$service" 2>&1)
  code=$?
  [ "$code" -eq 0 ] && return 0
  case "$output" in *" 1060"*) return 1 ;; esac
  log "sc query $service failed exit=$code"
  return 2
}

uninstall_tunnel() {
  "$tools/wireguard" /uninstalltunnelservice "$tunnel" && return 0
  log "uninstalltunnelservice failed exit=$?"
  return 1
}

connect() {
  other_vpn_active && exit 2
  tunnel_service_state
  case $? in
    0) uninstall_tunnel || exit 1 ;;
    2) exit 1 ;;
  esac
  if ! "$tools/wireguard" /installtunnelservice "$config"; then
    log "installtunnelservice failed"
    exit 1
  fi
  # The tunnel is up either way: a refusal is reported, the connect still succeeds.
  "$tools/sc" config "$service" start= demand || log "sc config $service start= demand failed exit=$?"
  exit 0
}

disconnect() {
  tunnel_service_state
  case $? in
    0) uninstall_tunnel || exit 1 ;;
    2) exit 1 ;;
  esac
  exit 0
}

# start_type auto|demand
start_type() {
  tunnel_service_state
  case $? in
    0) ;;
    1) [ "$1" = demand ] && exit 0; log "$service is not installed"; exit 1 ;;
    *) exit 1 ;;
  esac
  if ! "$tools/sc" config "$service" start= "$1"; then
    log "sc config $service start= $1 failed"
    exit 1
  fi
  exit 0
}

case "$action" in
  Connect) connect ;;
  Disconnect) disconnect ;;
  StartAutomatic) start_type auto ;;
  StartOnDemand) start_type demand ;;
  *) log "unknown action '$action'"; exit 1 ;;
esac
