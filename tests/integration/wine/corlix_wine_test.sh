#!/usr/bin/env bash
# corlix.exe under Wine, from the installed layout with the engine double as data\app.so and
# trayer as the notification area; run through in_wine_prefix.sh --display. The main window
# (class "PELMAR_RUNNER_WIN32_WINDOW", title "Vantrel") is shown only after the engine's
# first frame, at the size scaled to the monitor's DPI; the close message hides it; a
# second start raises it and exits 0, "--background" and "--tray" starts show nothing; the
# tray icon's clicks and the menu's commands (the window messages the tray sends) open the
# window and post connect and disconnect to the Wine-hosted VantrelService.exe with the
# token and the user agent; "Exit" ends corlix with 0 and takes the icon away. The tray's tip
# and icon follow the VPN state the engine tells, and its notices show as balloons only
# while the window is hidden. The start-with-the-system entry is the Run key value.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=wine_prefix.sh
source "$here/wine_prefix.sh"
# shellcheck source=../runner/corlix_session.sh
source "$here/../runner/corlix_session.sh"
need_tools trayer xdotool xwininfo python3 import
[ -n "${WINEPREFIX:-}" ] || { echo "run through in_wine_prefix.sh --display"; exit 77; }

SESSION="$(mktemp -d /tmp/vantrel-corlix-wine.XXXXXX)"
cleanup() {
    local pid
    for pid in ${TRAYER_PID:-} ${RECORDER_PID:-}; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$SESSION"
}
trap cleanup EXIT

data="$(wine_native "$WINE_PRODUCT_DIR\\data")"
shared="$(wine_native 'C:\ProgramData\Corlix')"
backend_log="$shared/backend.log"
task_runs="$(wine_native "$WINE_POWERSHELL_DIR\\command_lines.txt")"
token="tray-$(head -c 32 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 36)"

# Window messages: close, font change, command (the menu's entries 1001 to 1004), the tray's callback
# (32810) with the mouse event in its second parameter.
WM_CLOSE=0x0010 WM_FONTCHANGE=0x001D WM_COMMAND=0x0111 TRAY_CALLBACK=32810
OPEN_VANTREL=1001 CONNECT_VPN=1002 DISCONNECT_VPN=1003 EXIT=1004

corlix() { "$WINE_LOADER" "$WINE_PRODUCT_DIR\\corlix.exe" "$@" >>"$SESSION/corlix.log" 2>&1 </dev/null; }
probe() {
    wine_run "$WINE_TEST_DIR\\window_probe.exe" "$WINE_TEST_DIR\\window.txt" "$@"
    cat "$(wine_native "$WINE_TEST_DIR\\window.txt")"
}
post() { [ "$(probe post "$@")" = posted ] || fail "no main window to post $* to"; }
window_shown() { [[ "$(probe show)" == visible=1* ]]; }
window_hidden() { [[ "$(probe show)" == visible=0* ]]; }
engine_calls() { cat "$data/engine_calls.txt" 2>/dev/null; }
engine_did() { engine_calls | grep -qx "$1"; }
tray_texts() {
    wine_run "$WINE_TEST_DIR\\tray_probe.exe" "$WINE_TEST_DIR\\tray.txt"
    cat "$(wine_native "$WINE_TEST_DIR\\tray.txt")"
}
# first_balloon OWN WATCHED: "own" or "watched", whichever balloon the shell shows first.
first_balloon() {
    wine_run "$WINE_TEST_DIR\\tray_probe.exe" "$WINE_TEST_DIR\\first.txt" first-balloon "$1" "$2"
    tr -d '\r\n' <"$(wine_native "$WINE_TEST_DIR\\first.txt")"
}
tip_is() { tray_texts | sed -n 's/^tip visible=[01] //p' | grep -qxF "$1"; }
tip_visible() { tray_texts | grep -qxF "tip visible=1 $1"; }
balloon_shows() { tray_texts | grep -qxF "balloon visible=1 $1"; }
# tell_vpn_state PHASE TITLE [NOTICE]: the engine tells it as the app would.
tell_vpn_state() { printf '%s|%s|%s\n' "$1" "$2" "${3:-}" >>"$data/vpn_states.txt"; }
autostart() {
    wine_run "$WINE_TEST_DIR\\autostart_probe.exe" "$WINE_TEST_DIR\\autostart.txt" "$@"
    cat "$(wine_native "$WINE_TEST_DIR\\autostart.txt")"
}
control_service() { wine_run "$WINE_TEST_DIR\\service_control.exe" "$WINE_TEST_DIR\\service.txt" "$1" VantrelService; }

TRAY_ICON_WINDOW='(has no name): ("explorer.exe" "explorer.exe")'
notification_area_up

step "first start: the window once the engine has drawn its first frame, scaled for 144 DPI"
echo 144 >"$data/dpi.txt"
echo 3000 >"$data/first_frame_delay_ms.txt"
corlix --first-argument 'Привет' &
first=$!
wait_until 30 grep -q '^view ' "$data/engine_calls.txt" || fail "no view: $(engine_calls)"
[[ "$(probe show)" == visible=0* ]] || fail "the window was shown before the first frame"
! engine_did frame || fail "the first frame came before the window was looked at; the check says nothing"
wait_until 10 window_shown || fail "the window did not come after the first frame: $(engine_calls)"
shown="$(probe show)"
[[ "$shown" == *" window=15,15 1470x1080 "* ]] || fail "not at (15, 15) in 1470 x 1080: $shown"
[[ "$shown" =~ client=([0-9x]+)\ view=([0-9x]+) ]] && [ "${BASH_REMATCH[1]}" = "${BASH_REMATCH[2]}" ] ||
    fail "the view does not fill the client area: $shown"
[ "$(engine_calls | head -n 1)" = 'create assets=data\assets icu=data\icudtl.dat app=data\app.so args=--first-argument|Привет' ] ||
    fail "engine project: $(engine_calls | head -n 1)"
wait_until 10 tray_docked || fail "no tray icon"
rm "$data/dpi.txt" "$data/first_frame_delay_ms.txt"

step "a font change reloads the engine's fonts; the close message hides the window, the process lives on"
post $WM_FONTCHANGE 0 0
wait_until 5 engine_did "fonts reloaded" || fail "fonts not reloaded: $(engine_calls)"
post $WM_CLOSE 0 0
wait_until 5 window_hidden || fail "the window is still shown after close"
kill -0 "$first" || fail "corlix ended on close"

step "--background while running: nothing shown, exit 0"
corlix --background &
exits_with 0 $! 20 || fail "a --background start did not exit 0"
window_hidden || fail "--background showed the window"

step "a second start raises the window and exits 0"
corlix &
exits_with 0 $! 20 || fail "the second start did not exit 0"
wait_until 5 window_shown || fail "the second start did not show the window"
[[ "$(probe show)" == *" foreground=1 "* ]] || fail "the raised window is not in front: $(probe show)"

step "tray: a click and a double click on the icon open the window, other events do nothing"
for clicks in 1 2; do
    post $WM_CLOSE 0 0
    wait_until 5 window_hidden || fail "close"
    click_tray 1 "$clicks"
    wait_until 5 window_shown || fail "$clicks click(s) on the tray icon did not open the window"
done
post $WM_CLOSE 0 0
wait_until 5 window_hidden || fail "close"
post $TRAY_CALLBACK 1 0x0200 # mouse move
sleep 1
window_hidden || fail "a mouse move over the icon opened the window"

step "the tray follows the VPN state: tip and icon on, off, on"
engine_did "vpn state callback set" || fail "no VPN-state callback: $(engine_calls)"
tip_is "Vantrel" || fail "before any state the tip is not Vantrel: $(tray_texts)"
on_tip="Vantrel — VPN включён: Netherlands #1"
off_tip="Vantrel — VPN выключен"
tell_vpn_state 2 "Netherlands #1"
wait_until 10 tip_is "$on_tip" || fail "the tip is not '$on_tip': $(tray_texts)"
wait_until 10 tray_icon_is green || fail "the icon is $(tray_icon_colour), not the green of a VPN that is on"
[ -z "${VANTREL_SCREENSHOT_DIR:-}" ] || tray_tip_screenshot "$VANTREL_SCREENSHOT_DIR/tray-tip-wine-on.png" tip_visible "$on_tip"
tell_vpn_state 0 ""
wait_until 10 tip_is "$off_tip" || fail "the tip is not '$off_tip': $(tray_texts)"
wait_until 10 tray_icon_is grey || fail "the icon is $(tray_icon_colour), not the grey of a VPN that is off"
[ -z "${VANTREL_SCREENSHOT_DIR:-}" ] || tray_tip_screenshot "$VANTREL_SCREENSHOT_DIR/tray-tip-wine-off.png" tip_visible "$off_tip"
tell_vpn_state 1 "Finland #2"
wait_until 10 tip_is "Vantrel — подключаем VPN: Finland #2" || fail "connecting: $(tray_texts)"
tray_icon_is grey || fail "the icon of a connect under way is $(tray_icon_colour)"
tell_vpn_state 2 "Netherlands #1"
wait_until 10 tip_is "$on_tip" || fail "the tip is not '$on_tip' again: $(tray_texts)"
wait_until 10 tray_icon_is green || fail "the icon is $(tray_icon_colour) after the VPN came on again"

step "a notice shows as a balloon while the window is hidden, never while it is shown"
window_hidden || fail "the window should be hidden here"
tell_vpn_state 2 "Netherlands #1" "Связь с сервером восстановлена"
wait_until 15 balloon_shows "Связь с сервером восстановлена" || fail "no balloon for the notice: $(tray_texts)"
post $WM_COMMAND $OPEN_VANTREL 0
wait_until 5 window_shown || fail "Open Vantrel"
tell_vpn_state 2 "Netherlands #1" "Это окно и так открыто"
wait_until 10 engine_did "vpn state told 2|Netherlands #1|Это окно и так открыто" || fail "the notice was not told"
# Balloons come up one at a time in the order asked for: the probe's own comes first only
# when corlix asked for none.
shown_first="$(first_balloon "Проба после уведомления" "Это окно и так открыто")"
[ "$shown_first" = own ] || fail "a notice showed while the window was shown (first balloon: $shown_first): $(tray_texts)"
post $WM_CLOSE 0 0
wait_until 5 window_hidden || fail "close"

step "start with the system: the Run key value written, read back and removed"
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
program="$WINE_PRODUCT_DIR\\corlix.exe"
[ "$(autostart read)" = none ] || fail "an entry before any was written: $(autostart read)"
[ "$(autostart write "$program")" = written ] || fail "the Run value was not written"
"$WINE_LOADER" reg query "$run_key" /v Vantrel 2>/dev/null | tr -d '\r' | grep -qF "REG_SZ    \"$program\" --background" ||
    fail "reg query: $("$WINE_LOADER" reg query "$run_key" /v Vantrel 2>&1)"
[ "$(autostart read)" = "\"$program\" --background" ] || fail "read back: $(autostart read)"
"$WINE_LOADER" reg delete "$run_key" /v Vantrel /f >/dev/null 2>&1 || fail "reg delete"
[ "$(autostart read)" = none ] || fail "a value removed by hand still reads: $(autostart read)"
[ "$(autostart write "$program")" = written ] || fail "the Run value was not written again"
[ "$(autostart remove)" = removed ] || fail "the Run value was not removed"
! "$WINE_LOADER" reg query "$run_key" /v Vantrel >/dev/null 2>&1 || fail "the Run value outlived its removal"
[ "$(autostart remove)" = removed ] || fail "removing what is not there failed"

step "Connect VPN and Disconnect VPN reach the Wine-hosted service with the token"
mkdir -p "$shared"
printf '%s\r\n' "$token" >"$shared/service_token"
control_service start
wait_until 10 grep -q "service listening on 127.0.0.1:48737" "$backend_log" || fail "VantrelService does not listen"
post $WM_COMMAND $CONNECT_VPN 0
wait_until 10 grep -q "task action Connect exit=0" "$backend_log" || fail "no connect task: $(cat "$backend_log")"
post $WM_COMMAND $DISCONNECT_VPN 0
wait_until 10 grep -q "task action Disconnect exit=0" "$backend_log" || fail "no disconnect task: $(cat "$backend_log")"
[ "$(sed 's/.* -Action //' "$task_runs")" = $'Connect\nDisconnect' ] || fail "task runs: $(cat "$task_runs")"
! grep -q "protected request denied" "$backend_log" || fail "a tray request was refused: $(cat "$backend_log")"
window_hidden || fail "a request showed the window"

step "the request as it leaves: POST, user agent, content type, token and body"
control_service stop
python3 "$here/request_recorder.py" 48737 "$SESSION/request" &
RECORDER_PID=$!
wait_until 5 test -e "$SESSION/request.ready" || fail "the recorder did not start"
post $WM_COMMAND $CONNECT_VPN 0
wait_until 10 test -s "$SESSION/request" || fail "no request reached the recorder"
request="$(tr -d '\r' <"$SESSION/request")"
for line in "POST /connect HTTP/1.1" "User-Agent: Vantrel tray/1.0" "Content-Type: application/json" \
    "X-Vantrel-Local-Token: $token" "Content-Length: 2" "Host: 127.0.0.1:48737"; do
    grep -qxF "$line" <<<"$request" || fail "the request lacks '$line': $request"
done
[ "$(tail -c 2 "$SESSION/request")" = "{}" ] || fail "body: $(tail -c 8 "$SESSION/request" | od -c)"
# Under Wine a service that accepts and never answers holds the tray well past the 2000 ms
# receive time-out: Wine's WinHTTP waits for the reply head under the receive-response
# time-out alone. So the silent service is not checked here (the Linux tray test has it).

step "service absent: the request fails, the window goes on"
wait "$RECORDER_PID" || true
RECORDER_PID=
post $WM_COMMAND $CONNECT_VPN 0
corlix &
exits_with 0 $! 20 || fail "the second start did not exit 0"
wait_until 5 window_shown || fail "the window did not answer after a request to an absent service"

step "tray menu: a right click shows it, its Exit ends corlix with 0 and takes the icon away"
click_tray 3
wait_until 5 eval '[[ "$(probe menu)" == menu* ]]' || fail "no menu after a right click on the icon"
# Up from the entry under the pointer, or from none, lands on the last entry.
xdotool key Up Return
exits_with 0 "$first" 20 || fail "Exit did not end corlix with 0"
# Wine also drops the icon of a window that is gone, so this shows that the icon goes, not
# that corlix took it down itself.
wait_until 5 eval '! tray_docked' || fail "the tray icon outlived corlix"
[ "$(engine_calls | tail -n 2)" = $'view destroyed\nengine destroyed' ] || fail "the engine was not taken down: $(engine_calls)"

step "--tray start: no window after the first frame until Open Vantrel"
rm -f "$data/engine_calls.txt" "$data/vpn_states.txt"
corlix --tray &
hidden=$!
wait_until 30 engine_did frame || fail "the engine drew nothing: $(engine_calls)"
wait_until 10 tray_docked || fail "no tray icon"
sleep 1
window_hidden || fail "a --tray start showed the window"
post $WM_COMMAND $OPEN_VANTREL 0
wait_until 5 window_shown || fail "Open Vantrel did not show the window"
post $WM_COMMAND $EXIT 0
exits_with 0 "$hidden" 20 || fail "Exit did not end the --tray start with 0"
wait_until 5 eval '! tray_docked' || fail "the tray icon outlived corlix"

step "an engine without a view: exit 1, nothing shown"
touch "$data/no_view"
corlix &
exits_with 1 $! 30 || fail "corlix without a view did not exit 1"
[ "$(probe show)" = none ] || fail "a window is left: $(probe show)"
! tray_docked || fail "a tray icon is left"
rm "$data/no_view"
echo "PASS"
