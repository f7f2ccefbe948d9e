#!/usr/bin/env bash
# Runs a test program against the Windows programs under Wine: inside a network namespace of
# its own (127.0.0.1:48737 there is the test's alone), with a throwaway prefix where the
# programs of the cross-build are installed (wine_prefix.sh), and, with --display, a private
# Xvfb that Wine draws on (it must be up before the prefix boots, or Wine's desktop has no
# display). Every Wine process of the prefix is ended when the program ends.
#   in_wine_prefix.sh [--display] WIN32_BIN_DIR PROGRAM [ARGS...]    (exit 77: cannot run here)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=wine_prefix.sh
source "$here/wine_prefix.sh"
# shellcheck source=../../../scripts/lib/x_display.sh
source "$here/../../../scripts/lib/x_display.sh"

options=()
[ "$1" != --display ] || { options=(--display); shift; }
bin=$1
shift
[ "$(id -u)" -eq 0 ] || { echo "needs root for a network namespace"; exit 77; }
wine_available || { echo "needs Wine (scripts/setup.sh installs it)"; exit 77; }
[ -f "$bin/test-win32/powershell.exe" ] || { echo "needs the cross-build in $bin (scripts/build.sh without VANTREL_SKIP_WIN32)"; exit 77; }

if [ "${VANTREL_WINE_OWN_NETNS:-}" != 1 ]; then
    exec unshare --net env VANTREL_WINE_OWN_NETNS=1 bash "$0" "${options[@]}" "$bin" "$@"
fi
ip link set lo up

# A run killed without its clean-up (a time-out) leaves its prefix and persistent server
# behind: the next run ends that prefix's Wine processes and removes it.
for stale in /tmp/vantrel-wine.*; do
    [ -f "$stale/owner" ] && ! kill -0 "$(cat "$stale/owner")" 2>/dev/null || continue
    WINEPREFIX="$stale/prefix" "$WINE_SERVER" -k >/dev/null 2>&1 || true
    rm -rf "$stale"
done

dir="$(mktemp -d /tmp/vantrel-wine.XXXXXX)"
echo $$ >"$dir/owner"
cleanup() {
    wine_prefix_down
    x_display_stop
    rm -rf "$dir"
}
trap cleanup EXIT
if ((${#options[@]})); then
    command -v Xvfb >/dev/null || { echo "needs Xvfb"; exit 77; }
    # Room for the main window at 144 DPI (1470 x 1080): Wine, like Windows, keeps a window
    # within the screen.
    x_display_start "$dir" 1920x1200
fi
started=$SECONDS
wine_prefix_up "$dir" || { echo "the Wine prefix did not boot:"; tail -n 20 "$WINE_LOG"; exit 1; }
wine_install "$bin" || { echo "installing into the Wine prefix failed:"; tail -n 20 "$WINE_LOG"; exit 1; }
echo "wine: prefix ready in $((SECONDS - started)) s"
"$@"
