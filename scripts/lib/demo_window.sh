# The window of the run command: corlix, installed in the stack's directory, for the demo
# user inside the client namespace; on the user's display when that user can reach it,
# otherwise on a private Xvfb, where the script continues past the session gate and saves a
# screenshot of the VPN screen with the demo user's tunnel connected. Needs `stack`
# (devstack/stack.sh), the stack's environment, `email` (the demo account), x_display.sh and
# wait_until.sh.
# shellcheck shell=bash

DEMO_UID="$(bash "$(dirname "${BASH_SOURCE[0]}")/as_ordinary_user.sh" --uid)"

# demo_x COMMAND...: COMMAND as the demo user on $DISPLAY with the cookie granted to it.
demo_x() {
    bash "$stack" user env DISPLAY="$DISPLAY" XAUTHORITY="$DEMO_DISPLAY_DIR/demo-xauthority" "$@"
}

# Pids of the demo user's corlix, known by its program file.
demo_corlix_pids() {
    local pid
    for pid in $(pgrep -u "$DEMO_UID" -x corlix); do
        [ "$(readlink "/proc/$pid/exe")" != "$VANTREL_INSTALL_DIR/corlix" ] || echo "$pid"
    done
}

demo_window_id() {
    local id
    for id in $(xdotool search --onlyvisible --name '^Vantrel$' 2>/dev/null); do
        xprop -id "$id" WM_CLASS | grep -q '"PELMAR_RUNNER_WIN32_WINDOW"$' && { echo "$id"; return; }
    done
}

demo_window_shown() { [ -n "$(demo_window_id)" ]; }

# Sets DEMO_ON_USER_DISPLAY to 1 when the demo user reaches $DISPLAY, else starts Xvfb.
demo_display() {
    DEMO_DISPLAY_DIR="$VANTREL_STACK_DIR/client/display"
    mkdir -p "$DEMO_DISPLAY_DIR"
    chmod 755 "$DEMO_DISPLAY_DIR"
    DEMO_ON_USER_DISPLAY=0
    if [ -n "${DISPLAY:-}" ] && x_display_grant "$DEMO_UID" "$DEMO_DISPLAY_DIR/demo-xauthority" 2>/dev/null &&
        demo_x xdpyinfo >/dev/null 2>&1; then
        DEMO_ON_USER_DISPLAY=1
        return
    fi
    x_display_start "$DEMO_DISPLAY_DIR"
    x_display_grant "$DEMO_UID" "$DEMO_DISPLAY_DIR/demo-xauthority"
}

# Ends corlix and the Xvfb it ran on, when the display is a private one.
demo_private_display_stop() {
    local pid
    [ "$DEMO_ON_USER_DISPLAY" = 0 ] || return 0
    for pid in $(demo_corlix_pids); do kill "$pid" 2>/dev/null || true; done
    x_display_stop
}

# demo_log_shows TEXT: the client log has TEXT since corlix was started (DEMO_LOG_START).
demo_log_shows() {
    tail -n "+$((DEMO_LOG_START + 1))" "$VANTREL_CLIENT_AUTH_LOG" 2>/dev/null | grep -qF "$1"
}

# demo_gate_button WINDOW: a point on the session gate's «Продолжить» button, the accent-green
# bar 62 px below the middle of the window, left of its text.
demo_gate_button() {
    # shellcheck disable=SC2034  # getwindowgeometry --shell sets all of them
    local WIDTH HEIGHT X Y SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$1")"
    echo "$((WIDTH / 2 - 180)) $((HEIGHT / 2 + 62))"
}
demo_gate_button_shown() {
    local x y
    read -r x y < <(demo_gate_button "$1")
    import -window "$1" -crop "1x1+$x+$y" -depth 8 txt:- 2>/dev/null | grep -q '#12A36F'
}

# On the private display: once the gate is drawn, a click on «Продолжить», then the VPN
# screen once the shell has read the tunnel as on.
demo_continue_to_vpn_screen() {
    local x y
    wait_until 60 demo_log_shows "bootstrap ready screen=gate" || return 1
    wait_until 30 demo_gate_button_shown "$1" || return 1
    read -r x y < <(demo_gate_button "$1")
    xdotool mousemove --window "$1" "$x" "$y" click 1
    wait_until 60 demo_log_shows "vpn state phase=on"
}

# Starts corlix and waits for its window; prints where to find it.
demo_window() {
    local id="" shot
    demo_display
    DEMO_LOG_START="$(wc -l <"$VANTREL_CLIENT_AUTH_LOG" 2>/dev/null || echo 0)"
    # A session of its own: it outlives the run command and its terminal.
    setsid bash "$stack" user env DISPLAY="$DISPLAY" XAUTHORITY="$DEMO_DISPLAY_DIR/demo-xauthority" "$VANTREL_INSTALL_DIR/corlix" \
        >>"$VANTREL_STACK_LOGS/corlix.log" 2>&1 </dev/null &
    if ! wait_until 30 demo_window_shown; then
        echo "run: the Vantrel window did not appear; see $VANTREL_STACK_LOGS/corlix.log" >&2
        demo_private_display_stop
        return 1
    fi
    id="$(demo_window_id)"
    if [ "$DEMO_ON_USER_DISPLAY" = 1 ]; then
        echo "run: the Vantrel window is on display $DISPLAY: press «Продолжить как $email» on its first screen and the VPN"
        echo "     screen shows the tunnel connected (closing hides the window; the tray icon opens it, its Exit ends it)"
        return
    fi
    if ! demo_continue_to_vpn_screen "$id"; then
        echo "run: the window did not get past the session gate to a connected VPN screen; see $VANTREL_CLIENT_AUTH_LOG" >&2
        demo_private_display_stop
        return 1
    fi
    mkdir -p "$VANTREL_STACK_DIR/screenshots"
    shot="$VANTREL_STACK_DIR/screenshots/corlix-$(date +%Y%m%d-%H%M%S).png"
    import -window "$id" "$shot"
    demo_private_display_stop
    echo "run: no display for the demo user; the window ran on Xvfb. After «Продолжить» on the session gate its VPN"
    echo "     screen shows the tunnel connected; screenshot: $shot"
}
