# What the corlix tests share: an installed copy of the build, a private Xvfb with a real
# notification area (trayer, an XEmbed tray), and corlix started as the ordinary user
# (scripts/lib/as_ordinary_user.sh) on a drive C: of its own.
# shellcheck shell=bash

SESSION_HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../../scripts/lib/x_display.sh
source "$SESSION_HERE/../../../scripts/lib/x_display.sh"
# shellcheck source=../../../scripts/lib/wait_until.sh
source "$SESSION_HERE/../../../scripts/lib/wait_until.sh"
ORDINARY_USER="$SESSION_HERE/../../../scripts/lib/as_ordinary_user.sh"

need_tools() {
    local tool
    for tool in "$@"; do command -v "$tool" >/dev/null || { echo "needs $tool"; exit 77; }; done
}

fail() {
    echo "FAIL: $*" >&2
    [ -f "$SESSION/corlix.log" ] && { echo "--- corlix output" >&2; tail -n 30 "$SESSION/corlix.log" >&2; }
    exit 1
}
step() { echo "--- $*"; }

# session_up: SESSION (a fresh directory), INSTALL (the installed copy), DRIVE, Xvfb and trayer.
session_up() {
    : "${VANTREL_BUILD_DIR:?the build directory}"
    SESSION="$(mktemp -d /tmp/vantrel-corlix.XXXXXX)"
    chmod 755 "$SESSION"
    INSTALL="$SESSION/install"
    DRIVE="$SESSION/drive_c"
    cmake --install "$VANTREL_BUILD_DIR" --prefix "$INSTALL" >"$SESSION/install.log" || fail "install; see $SESSION/install.log"
    CORLIX_UID="$(bash "$ORDINARY_USER" --uid)"
    mkdir -p "$DRIVE" "$SESSION/home" "$SESSION/runtime"
    chmod 700 "$SESSION/runtime"
    chown "$CORLIX_UID" "$DRIVE" "$SESSION/home" "$SESSION/runtime"
    x_display_start "$SESSION"
    x_display_grant "$CORLIX_UID" "$SESSION/user-xauthority"
    notification_area_up
}

# notification_area_up: trayer on $DISPLAY (TRAYER_PID), its log in SESSION.
notification_area_up() {
    trayer --edge top --align right --widthtype request --height 32 --SetDockType false >"$SESSION/trayer.log" 2>&1 &
    TRAYER_PID=$!
    wait_until 10 xdotool search --classname '^panel$' || fail "no notification area"
}

session_down() {
    local pid
    for pid in $(pgrep -u "$CORLIX_UID" -x corlix 2>/dev/null); do
        [ "$(readlink "/proc/$pid/exe")" != "$INSTALL/corlix" ] || kill "$pid" 2>/dev/null || true
    done
    [ -z "${TRAYER_PID:-}" ] || kill "$TRAYER_PID" 2>/dev/null || true
    x_display_stop
    rm -rf "$SESSION"
}

# corlix ARGS...: runs the installed corlix as the session's user (prefixed with $IN_NS when set).
corlix() {
    ${IN_NS:+$IN_NS} bash "$ORDINARY_USER" --home "$SESSION/home" DISPLAY="$DISPLAY" XAUTHORITY="$SESSION/user-xauthority" \
        XDG_RUNTIME_DIR="$SESSION/runtime" VANTREL_DRIVE_C="$DRIVE" VANTREL_WINTOOLS_DIR="$INSTALL/wintools" \
        -- "$INSTALL/corlix" "$@" >>"$SESSION/corlix.log" 2>&1
}

# The window a second instance looks for: title "Vantrel" and class PELMAR_RUNNER_WIN32_WINDOW.
main_window() {
    local id
    for id in $(xdotool search --name '^Vantrel$'); do
        xprop -id "$id" WM_CLASS | grep -q '"PELMAR_RUNNER_WIN32_WINDOW"$' && { echo "$id"; return; }
    done
}
# xwininfo without a window id would wait for a click, so the id is checked first.
map_state() { local id; id="$(main_window)"; [ -n "$id" ] && xwininfo -id "$id" | sed -n 's/.*Map State: //p'; }
window_visible() { [ "$(map_state)" = IsViewable ]; }
window_hidden() { [ "$(map_state)" = IsUnMapped ]; }

# The corlix icon docked in trayer's panel, known by its window's name and class as
# `xwininfo -tree` shows them (under Wine the icon is a window of Wine's explorer).
TRAY_ICON_WINDOW='"corlix": ("corlix" "corlix")'
tray_icon() {
    local panel
    panel="$(xdotool search --classname '^panel$' | head -n 1)"
    [ -n "$panel" ] && xwininfo -id "$panel" -tree | sed -n "s/^ *\(0x[0-9a-f]*\) $TRAY_ICON_WINDOW.*/\1/p" | head -n 1
}
tray_docked() { [ -n "$(tray_icon)" ]; }

# The docked icon's colour: "green" (the VPN is on, or the program's own icon), "grey"
# (every other phase) or "other", by which of the two fills most of its pixels.
tray_icon_colour() {
    local id
    id="$(tray_icon)"
    [ -n "$id" ] || return 1
    import -window "$id" -depth 8 txt:- 2>/dev/null |
        sed -n 's/^[^(]*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p' |
        awk '{ r = $1; g = $2; b = $3
               if (g > r + 60 && g > b + 20) green++
               else if (r >= 90 && r <= 160 && (r - g) ^ 2 < 400 && (g - b) ^ 2 < 400) grey++ }
             END { print (green > grey && green > 8) ? "green" : (grey > green && grey > 8) ? "grey" : "other" }'
}
tray_icon_is() { [ "$(tray_icon_colour)" = "$1" ]; }

# tray_tip_screenshot FILE TIP_SHOWN...: rests the pointer on the tray icon until the
# command TIP_SHOWN says its tip is up, then saves the screen for a person to look at.
tray_tip_screenshot() {
    local file=$1
    shift
    mkdir -p "$(dirname "$file")"
    xdotool mousemove --window "$(tray_icon)" 6 6 mousemove_relative 2 2
    wait_until 20 "$@" || fail "the tray icon's tip did not come up for $file"
    import -window root "$file"
    xdotool mousemove 0 600
}

# A tooltip window of corlix (Qt's, for the tray icon's tip) is on the screen.
qt_tooltip_shown() {
    local id
    for id in $(xdotool search --onlyvisible --class corlix 2>/dev/null); do
        xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_TOOLTIP && return 0
    done
    return 1
}

click_tray() { xdotool mousemove --window "$(tray_icon)" 5 5 click --repeat "${2:-1}" "$1"; }
# The tray menu's popup is on screen: a top-level corlix window of class "corlix" (the main
# window has its own class, the tray icon and the view sit inside other windows).
tray_menu_shown() {
    local id
    for id in $(xdotool search --onlyvisible --classname '^corlix$' 2>/dev/null); do
        xprop -id "$id" WM_CLASS 2>/dev/null | grep -qx 'WM_CLASS(STRING) = "corlix", "corlix"' &&
            xwininfo -id "$id" -tree 2>/dev/null | grep -q '^ *Parent window id: .*(the root window)' && return 0
    done
    return 1
}
# tray_menu N: opens the tray menu and picks its Nth entry (1 Open Vantrel, 2 Connect VPN,
# 3 Disconnect VPN, 4 Exit): the keyboard passes over the separators as a user's would.
tray_menu() {
    local keys=() i
    for ((i = 0; i < $1; i++)); do keys+=(Down); done
    wait_until 10 eval '! tray_menu_shown' || fail "the previous tray menu is still open"
    # Keys sent before the popup is up are lost. A click that reaches the icon before its
    # window takes input is lost too (the icon docks while the app is still starting), so an
    # unanswered click is repeated, as a user would.
    local attempt
    for attempt in 1 2 3; do
        click_tray 3
        wait_until 10 tray_menu_shown && break
    done
    tray_menu_shown || fail "the tray menu did not open"
    xdotool key "${keys[@]}" Return
}

# exits_with CODE PID SECONDS: true when the background corlix PID ends within SECONDS with
# exit code CODE. Not for a command substitution: only this shell can wait for its children.
exits_with() {
    local code=$1 pid=$2 i status=0
    for ((i = 0; i < $3 * 10; i++)); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && return 1
    wait "$pid" || status=$?
    [ "$status" = "$code" ]
}
