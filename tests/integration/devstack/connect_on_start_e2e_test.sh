#!/usr/bin/env bash
# A start by the system, as the autostart entry makes it: `corlix --background` for the
# client namespace's ordinary user on a private Xvfb with a notification area, against a
# stack of its own. With a stored session and "connect on start" on, the tunnel comes up
# without a click and the probe answers through it, no window is shown, the tray icon turns
# to the green of a VPN that is on and the tip names the server reached; with "keep the VPN
# on across restarts" the tunnel service starts with the system (`sc qc`). The tray then
# follows the VPN off and on again, as the app reads it on its return from the tray. Started
# by hand (no --background), or with the row off, the gate shows as ever and nothing connects.
set -euo pipefail

E2E_PREFIX=vts
# shellcheck source=e2e_stack.sh
source "$(dirname "$0")/e2e_stack.sh"
# shellcheck source=../runner/corlix_session.sh
source "$e2e_here/../runner/corlix_session.sh"
need_tools Xvfb xauth mcookie xdotool xwininfo xprop trayer import jq

SESSION="$VANTREL_STACK_DIR/session"
mkdir -p "$SESSION"
chmod 755 "$SESSION"
x_display_start "$SESSION"
x_display_grant 65534 "$SESSION/user-xauthority"
notification_area_up
previous_cleanup="$(trap -p EXIT | sed "s/^trap -- '\(.*\)' EXIT$/\1/")"
stop_display() {
    local pid
    for pid in $(pgrep -u 65534 -x corlix 2>/dev/null); do kill "$pid" 2>/dev/null || true; done
    [ -z "${TRAYER_PID:-}" ] || kill "$TRAYER_PID" 2>/dev/null || true
    x_display_stop
    eval "$previous_cleanup"
}
trap stop_display EXIT

probe() { user curl -s -o /dev/null -w '%{http_code}' --max-time "${1:-5}" --cacert "$ca" https://10.90.0.1/generate_204 || true; }
tunnel_up() { user "$ctl" status 2>/dev/null | grep -q 'service=running, interface=present'; }
client_log() { cat "$shared/auth.log" 2>/dev/null; }
logged() { client_log | grep -qF "$1"; }
# set_pref KEY true|false: a row of the settings tab, as the shell stores it.
set_pref() {
    local prefs="$shared/state/prefs.json"
    jq --arg key "$1" --argjson on "$2" '.[$key] = $on' "$prefs" >"$prefs.new" && mv "$prefs.new" "$prefs"
    chmod 666 "$prefs"
}
# The tunnel service's start type as `sc qc` reports it (AUTO_START, DEMAND_START), or none.
tunnel_start_type() {
    user "$installed/wintools/sc" qc 'WireGuardTunnel$CorlixDev1' 2>/dev/null | sed -n 's/.*START_TYPE *: [0-9]* *\([A-Z_]*\).*/\1/p'
}
# corlix ARGS...: the installed corlix as the ordinary user on the private display.
corlix() {
    bash "$stack" user env DISPLAY="$DISPLAY" XAUTHORITY="$SESSION/user-xauthority" HOME="$SESSION/home" \
        XDG_RUNTIME_DIR="$SESSION/runtime" "$installed/corlix" "$@" >>"$SESSION/corlix.log" 2>&1 </dev/null &
    corlix_pid=$!
}
corlix_running() { kill -0 "$corlix_pid" 2>/dev/null; }
done_or_corlix_ended() { "$@" || ! corlix_running; }
# corlix_waits SECONDS FAILURE COMMAND...: waits for COMMAND, failing with FAILURE when it
# does not succeed in time, and as soon as corlix ends (it does at once when it cannot
# reach its display) instead of waiting out the limit.
corlix_waits() {
    local seconds=$1 failure=$2
    shift 2
    wait_until "$seconds" done_or_corlix_ended "$@"
    "$@" >/dev/null 2>&1 && return 0
    corlix_running || fail "corlix ended early; $failure"
    fail "$failure; the client log ends: $(tail -n 20 "$shared/auth.log")"
}
stop_corlix() {
    local pid
    for pid in $(pgrep -u 65534 -x corlix 2>/dev/null); do kill "$pid" 2>/dev/null || true; done
    wait_until 10 eval '! pgrep -u 65534 -x corlix' || fail "corlix did not end"
    : >"$shared/auth.log"
}
# bring_back_until COMMAND...: opens the window from the tray (the app then reads the tunnel
# again, as on every return to it), waits for COMMAND, and closes the window to the tray.
bring_back_until() {
    tray_menu 1
    corlix_waits 30 "the window did not open from the tray" window_visible
    wait_until 30 "$@" || fail "$* did not happen after the app came back"
    python3 "$e2e_here/../runner/close_window.py" "$(main_window)"
    wait_until 10 window_hidden || fail "the window did not close to the tray"
}
visible_main_window() {
    local id
    for id in $(xdotool search --onlyvisible --name '^Vantrel$' 2>/dev/null); do
        xprop -id "$id" WM_CLASS | grep -q '"PELMAR_RUNNER_WIN32_WINDOW"$' && return 0
    done
    return 1
}

step "stack, client part, a signed-in user with connect on start"
bash "$stack" up
bash "$stack" client-up
user "$ctl" register --email sam@example.com <<<"sam-secret-1" >/dev/null || fail "register"
mkdir -p "$SESSION/home" "$SESSION/runtime"
chmod 700 "$SESSION/runtime"
chown 65534 "$SESSION/home" "$SESSION/runtime"
user "$ctl" servers >/dev/null || fail "servers"
[ -f "$shared/state/prefs.json" ] || echo '{}' >"$shared/state/prefs.json"
set_pref connectOnStart true
set_pref keepVpnOnAcrossRestarts true
: >"$shared/auth.log"
[ "$(probe 3)" != 204 ] || fail "the probe answered before any tunnel"

step "corlix --background: the tunnel comes up without a click, no window, the tray says so"
corlix --background
corlix_waits 120 "the tunnel did not come up" tunnel_up
logged "bootstrap started by system connectOnStart=true" || fail "not seen as a start by the system"
logged "connect on start invoking connect" || fail "the connect was not the connect on start's"
wait_until 30 eval '[ "$(probe)" = 204 ]' || fail "the probe does not answer through the tunnel"
wait_until 30 logged "vpn state phase=on" || fail "the tray was not told the VPN is on"
reached="$(client_log | sed -n 's/.*vpn state phase=on server=//p' | tail -n 1)"
[[ -n $reached && $reached != "Авто" ]] || fail "the tray does not name the server reached: '$reached'"
wait_until 10 tray_icon_is green || fail "the tray icon is $(tray_icon_colour), not green"
[ -z "${VANTREL_SCREENSHOT_DIR:-}" ] || tray_tip_screenshot "$VANTREL_SCREENSHOT_DIR/tray-tip-linux-on.png" qt_tooltip_shown
! visible_main_window || fail "a start by the system showed the window"
# "Keep the VPN on across restarts" is on too: the tunnel service now starts with the system.
wait_until 60 eval '[ "$(tunnel_start_type)" = AUTO_START ]' || fail "the tunnel service starts '$(tunnel_start_type)', not automatically"
logged "keep tunnel across restarts keep=true ok=true" || fail "the start type was not set through the service"

step "the tray follows the VPN state: off, then on again"
user "$ctl" disconnect >/dev/null || fail "disconnect"
# corlix sees the tunnel gone at its next health round or, at the latest, when it comes back;
# the tray icon is its own, so vantrelctl's log lines cannot stand in for it.
bring_back_until tray_icon_is grey
[ -z "${VANTREL_SCREENSHOT_DIR:-}" ] || tray_tip_screenshot "$VANTREL_SCREENSHOT_DIR/tray-tip-linux-off.png" qt_tooltip_shown
user "$ctl" connect >/dev/null || fail "connect"
: >"$shared/auth.log"
bring_back_until logged "vpn state phase=on"
wait_until 10 tray_icon_is green || fail "the tray icon is $(tray_icon_colour), not green again"
stop_corlix
user "$ctl" disconnect >/dev/null || fail "disconnect"
[ -z "$(tunnel_start_type)" ] || fail "a disconnect left the tunnel service behind: $(tunnel_start_type)"
: >"$shared/auth.log"  # vantrelctl's disconnect logs its toggle there too

step "started by hand: the gate, nothing connects"
corlix
corlix_waits 60 "no window for a start by hand" visible_main_window
# Decided once the session is read; without a shell behind the gate nothing can connect.
corlix_waits 60 "the bootstrap did not finish loading" logged "bootstrap ready screen="
logged "bootstrap ready screen=gate" || fail "a start by hand passed the gate: $(client_log | grep 'bootstrap ready')"
! logged "bootstrap started by system" || fail "a start by hand was taken for the system's"
! logged "toggle requested" || fail "a start by hand connected"
! tunnel_up || fail "the tunnel is up after a start by hand"
stop_corlix

step "the row off: a start by the system stops at the gate, hidden, and connects nothing"
set_pref connectOnStart false
corlix --background
corlix_waits 60 "the bootstrap did not finish loading" logged "bootstrap ready screen="
logged "bootstrap started by system connectOnStart=false" || fail "the bootstrap did not read the row"
logged "bootstrap ready screen=gate" || fail "the row off passed the gate: $(client_log | grep 'bootstrap ready')"
! logged "toggle requested" || fail "a start with the row off connected"
! tunnel_up || fail "the tunnel is up with the row off"
! visible_main_window || fail "a start by the system showed the window"
echo "PASS"
