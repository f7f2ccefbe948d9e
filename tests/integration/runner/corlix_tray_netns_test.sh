#!/usr/bin/env bash
# The tray's requests against a real VantrelService, inside a throwaway network namespace so
# port 48737 of the machine stays untouched: "Connect VPN" and "Disconnect VPN" reach the
# service with the local token and its task runs; with the service gone the tray goes on,
# and a service that never answers is let go after the 2000 ms reply limit while the
# window keeps answering.
set -euo pipefail

[ "$(id -u)" -eq 0 ] || { echo "needs root for network namespaces"; exit 77; }
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=corlix_session.sh
source "$here/corlix_session.sh"
need_tools Xvfb xauth mcookie xdotool xwininfo xprop trayer python3 setpriv ip

ns="vt-tray-$(printf '%04x' $((RANDOM ^ $$ & 0xffff)))"
cleanup() {
    [ -z "${service:-}" ] || kill "$service" 2>/dev/null || true
    [ -z "${listener:-}" ] || kill "$listener" 2>/dev/null || true
    session_down
    ip netns del "$ns" 2>/dev/null || true
}
session_up
trap cleanup EXIT
ip netns add "$ns"
ip -n "$ns" link set lo up
IN_NS="ip netns exec $ns"

shared="$DRIVE/ProgramData/Corlix"
backend_log="$shared/backend.log"
token="tray-$(head -c 32 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 36)"
mkdir -p "$shared"
chmod 1777 "$shared"
printf '%s\r\n' "$token" >"$shared/service_token"
chmod 644 "$shared/service_token"
# The service connects only a configuration of the user who asks: the tray's user has one.
printf '[Interface]\n' >"$shared/CorlixDev1.conf"
chown "$CORLIX_UID:$CORLIX_UID" "$shared/CorlixDev1.conf"
chmod 600 "$shared/CorlixDev1.conf"
printf '#!/bin/sh\necho "$*" >>"%s"\n' "$SESSION/task-runs" >"$SESSION/task.sh"
chmod 755 "$SESSION/task.sh"

step "VantrelService in $ns and corlix in the tray"
$IN_NS env VANTREL_DRIVE_C="$DRIVE" "$INSTALL/VantrelService" --task-script "$SESSION/task.sh" >"$SESSION/service.log" 2>&1 &
service=$!
wait_until 10 grep -q "service listening on 127.0.0.1:48737" "$backend_log" || fail "VantrelService does not listen"
corlix --tray &
first=$!
wait_until 30 tray_docked || fail "no tray icon"
# Signed out, the app takes any tunnel down as it starts, through the same service.
wait_until 15 grep -q "task action Disconnect exit=0" "$backend_log" || fail "no start-up disconnect: $(cat "$backend_log")"
[ "$(cat "$SESSION/task-runs")" = "-Action Disconnect" ] || fail "task runs at start: $(cat "$SESSION/task-runs")"
: >"$SESSION/task-runs"

step "Connect VPN and Disconnect VPN reach the service with the token"
tray_menu 2
wait_until 10 grep -qx -- "-Action Connect" "$SESSION/task-runs" || fail "no connect task: $(cat "$backend_log")"
tray_menu 3
wait_until 10 grep -qx -- "-Action Disconnect" "$SESSION/task-runs" || fail "no disconnect task: $(cat "$backend_log")"
[ "$(cat "$SESSION/task-runs")" = $'-Action Connect\n-Action Disconnect' ] || fail "task runs: $(cat "$SESSION/task-runs")"
! grep -q "protected request denied" "$backend_log" || fail "a tray request was refused: $(cat "$backend_log")"

step "service absent: the tray goes on"
kill "$service"
wait "$service" || true
service=
tray_menu 2
tray_menu 1
wait_until 5 window_visible || fail "the window did not open after a request to an absent service"

step "service silent: the reply wait ends after 2000 ms, the window answers meanwhile"
$IN_NS python3 "$here/silent_listener.py" 48737 "$SESSION/silent" &
listener=$!
wait_until 5 test -e "$SESSION/silent.ready" || fail "the silent listener did not start"
python3 "$here/close_window.py" "$(main_window)"
wait_until 5 window_hidden || fail "close"
tray_menu 2
wait_until 5 test -e "$SESSION/silent.accepted" || fail "the tray did not connect"
# A click on the icon is handled at once by a runner that is not blocked by the request.
click_tray 1
wait_until 10 window_visible || fail "the window did not answer while the tray waited for a reply"
[ ! -e "$SESSION/silent" ] || fail "the tray let go before the window was raised"
wait_until 10 test -s "$SESSION/silent" || fail "the tray kept the connection open"
held="$(head -n 1 "$SESSION/silent")"
{ [ "$held" -ge 1900 ] && [ "$held" -le 6000 ]; } || fail "connection held $held ms, not about 2000"
grep -q "^POST /connect HTTP/1.1" "$SESSION/silent" || fail "not the connect request: $(cat "$SESSION/silent")"

step "Exit"
tray_menu 4
exits_with 0 "$first" 10 || fail "Exit did not end corlix with 0"
echo "PASS"
