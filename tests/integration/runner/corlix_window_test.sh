#!/usr/bin/env bash
# corlix from an installed copy under Xvfb, run as the ordinary user: the window "Vantrel"
# with its X11 class, size and place; closing hides it and the process lives on; a second
# start raises it and exits 0, "--background" while running shows nothing and exits 0; the
# tray opens the window with a left click or a double click, and its "Exit" ends corlix with
# 0; a "--tray" start shows no window until the tray's "Open Vantrel".
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=corlix_session.sh
source "$here/corlix_session.sh"
need_tools Xvfb xauth mcookie xdotool xwininfo xprop trayer python3 setpriv
close_window() { python3 "$here/close_window.py" "$(main_window)"; }

session_up
trap session_down EXIT

step "first start: the window once the app has drawn it"
corlix &
first=$!
wait_until 30 window_visible || fail "no visible window titled Vantrel with class PELMAR_RUNNER_WIN32_WINDOW"
xprop -id "$(main_window)" WM_CLASS | grep -qx 'WM_CLASS(STRING) = "corlix", "PELMAR_RUNNER_WIN32_WINDOW"' || fail "WM_CLASS"
geometry="$(xwininfo -id "$(main_window)")"
for line in "Absolute upper-left X:  10" "Absolute upper-left Y:  10" "Width: 980" "Height: 720"; do
    grep -q "$line" <<<"$geometry" || fail "window geometry lacks '$line': $geometry"
done
# The app's view fills the window.
xwininfo -id "$(main_window)" -children | grep -q '"corlix": ("corlix" "corlix")  980x720+0+0' || fail "no view filling the window"
wait_until 10 tray_docked || fail "no tray icon"

step "closing hides the window, the process lives on"
close_window
wait_until 5 window_hidden || fail "the window is still shown after close"
kill -0 "$first" || fail "corlix ended on close"

step "--background while running: nothing shown, exit 0"
corlix --background &
exits_with 0 $! 10 || fail "a --background start did not exit 0"
sleep 1
window_hidden || fail "--background showed the window"

step "a second start raises the window and exits 0"
corlix --some-entry-argument &
exits_with 0 $! 10 || fail "the second start did not exit 0"
wait_until 5 window_visible || fail "the second start did not raise the window"

step "tray: left click and double click open the window"
for clicks in 1 2; do
    close_window
    wait_until 5 window_hidden || fail "close"
    click_tray 1 "$clicks"
    wait_until 5 window_visible || fail "$clicks click(s) on the tray icon did not open the window"
done

step "tray: Exit ends corlix with 0"
tray_menu 4
exits_with 0 "$first" 10 || fail "Exit did not end corlix with 0"
! tray_docked || fail "the tray icon outlived corlix"

step "--tray start: no window until the tray opens it"
corlix --tray &
hidden=$!
wait_until 30 grep -q "main startupReady=true" "$DRIVE/ProgramData/Corlix/auth.log" || fail "the app did not start"
wait_until 10 tray_docked || fail "no tray icon"
sleep 2
window_hidden || fail "a --tray start showed the window"
tray_menu 1
wait_until 5 window_visible || fail "Open Vantrel did not show the window"
tray_menu 4
exits_with 0 "$hidden" 10 || fail "Exit did not end the --tray start with 0"
echo "PASS"
