# X displays for corlix: a private Xvfb (tests, the benchmark, the demo without a display)
# and access to a display for another user, since corlix runs as the ordinary user.
# shellcheck shell=bash

# x_display_start DIR [WIDTHxHEIGHT]: starts Xvfb (1280x1024 unless given) on a free display,
# open only to holders of a fresh cookie kept in DIR/xauthority; exports DISPLAY and
# XAUTHORITY and sets X_DISPLAY_PID.
x_display_start() {
    local dir=$1 size=${2:-1280x1024} cookie number="" i
    cookie="$(mcookie)"
    (umask 077 && : >"$dir/xauthority" && : >"$dir/server-auth")
    # The server takes every cookie of its file, whatever display the entry names.
    xauth -q -f "$dir/server-auth" add :0 . "$cookie"
    Xvfb -displayfd 3 -auth "$dir/server-auth" -nolisten tcp -screen 0 "${size}x24" \
        3>"$dir/display-number" >"$dir/xvfb.log" 2>&1 </dev/null &
    X_DISPLAY_PID=$!
    # Xvfb writes the number once it accepts connections.
    for i in $(seq 100); do
        number="$(tr -dc 0-9 <"$dir/display-number")"
        [ -n "$number" ] && break
        kill -0 "$X_DISPLAY_PID" 2>/dev/null || break
        sleep 0.1
    done
    [ -n "$number" ] || { echo "x_display: Xvfb did not start; see $dir/xvfb.log" >&2; return 1; }
    xauth -q -f "$dir/xauthority" add ":$number" . "$cookie"
    export DISPLAY=":$number" XAUTHORITY="$dir/xauthority"
}

x_display_stop() {
    [ -n "${X_DISPLAY_PID:-}" ] || return 0
    kill "$X_DISPLAY_PID" 2>/dev/null || true
    wait "$X_DISPLAY_PID" 2>/dev/null || true
    X_DISPLAY_PID=
}

# x_display_grant UID FILE: writes the cookie of $DISPLAY into FILE, readable only by UID.
x_display_grant() {
    local uid=$1 file=$2
    (umask 077 && : >"$file")
    xauth -q -f "${XAUTHORITY:-$HOME/.Xauthority}" nextract - "$DISPLAY" | xauth -q -f "$file" nmerge -
    chown "$uid" "$file"
}
