# The window of the run command: corlix, installed in the stack's directory, for the demo
# user inside the client namespace; on the user's display when that user can reach it,
# otherwise on a private Xvfb, where a screenshot of the window is saved. Needs `stack`
# (devstack/stack.sh), the stack's environment and x_display.sh.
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

# Starts corlix and waits for its window; prints where to find it.
demo_window() {
    local i id="" shot
    demo_display
    # A session of its own: it outlives the run command and its terminal.
    setsid bash "$stack" user env DISPLAY="$DISPLAY" XAUTHORITY="$DEMO_DISPLAY_DIR/demo-xauthority" "$VANTREL_INSTALL_DIR/corlix" \
        >>"$VANTREL_STACK_LOGS/corlix.log" 2>&1 </dev/null &
    for i in $(seq 300); do
        id="$(demo_window_id)"
        [ -n "$id" ] && break
        sleep 0.1
    done
    if [ -z "$id" ]; then
        echo "run: the Vantrel window did not appear; see $VANTREL_STACK_LOGS/corlix.log" >&2
        demo_private_display_stop
        return 1
    fi
    if [ "$DEMO_ON_USER_DISPLAY" = 1 ]; then
        echo "run: the Vantrel window is on display $DISPLAY (closing hides it; the tray icon opens it, its Exit ends it)"
        return
    fi
    sleep 3  # the app's first screens
    mkdir -p "$VANTREL_STACK_DIR/screenshots"
    shot="$VANTREL_STACK_DIR/screenshots/corlix-$(date +%Y%m%d-%H%M%S).png"
    import -window "$id" "$shot"
    demo_private_display_stop
    echo "run: no display for the demo user; the window ran on Xvfb, screenshot: $shot"
}
