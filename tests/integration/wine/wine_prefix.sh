# A throwaway Wine prefix for one test, with the Windows programs of a cross-build installed
# in it as they ship. Three things about Wine shape it:
# - Wine ends services as soon as no other Windows program runs, unless the prefix's server
#   is persistent (wineserver -p);
# - right after a prefix's first boot its service manager refuses to start services (error
#   1055) until the server has been restarted;
# - Wine's own processes inherit standard output and keep it open, so the output of a wine
#   command always goes to a file and only the command's exit is waited for.
# Every Wine process of the prefix is ended with `wineserver -k` for that prefix alone.
# shellcheck shell=bash

WINE_LOADER="${VANTREL_WINE:-/usr/lib/wine/wine64}"
WINE_SERVER="${VANTREL_WINESERVER:-/usr/lib/wine/wineserver64}"

# The installed layout, as Windows path text.
WINE_PRODUCT_DIR='C:\Program Files\Vantrel'
WINE_TEST_DIR='C:\vantrel-test'
WINE_POWERSHELL_DIR='C:\windows\system32\WindowsPowerShell\v1.0'

wine_available() { [ -x "$WINE_LOADER" ] && [ -x "$WINE_SERVER" ]; }

# wine_native PATH_TEXT: the native path of Windows path text on the prefix's drive C:.
wine_native() {
    local rest="${1#[Cc]:}"
    printf '%s/drive_c%s\n' "$WINEPREFIX" "${rest//\\//}"
}

# wine_run ARGS...: runs wine with its output appended to the prefix's log; its exit code.
wine_run() { "$WINE_LOADER" "$@" >>"$WINE_LOG" 2>&1 </dev/null; }

# wine_prefix_up DIR: boots a fresh prefix in DIR/prefix and leaves its server persistent.
# Exports WINEPREFIX, WINE_LOG and the settings every wine command of the test shares.
wine_prefix_up() {
    export WINEPREFIX="$1/prefix" WINE_LOG="$1/wine.log" WINEDEBUG=-all VANTREL_WINE="$WINE_LOADER"
    # Wine reads command lines and file names in the Unix locale's character set.
    export LC_ALL=C.UTF-8
    # No Mono or Gecko: nothing here needs them, and their installers would be downloaded.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    wine_run wineboot -i || return 1
    "$WINE_SERVER" -k >/dev/null 2>&1 || true
    "$WINE_SERVER" -w
    "$WINE_SERVER" -p >>"$WINE_LOG" 2>&1 </dev/null
}

wine_prefix_down() {
    [ -z "${WINEPREFIX:-}" ] || "$WINE_SERVER" -k >/dev/null 2>&1 || true
}

# wine_install BIN: from a cross-build's bin directory, VantrelService.exe with its task
# script and corlix.exe with the engine double as data\app.so; the PowerShell double where
# the service looks for PowerShell; the probes and the tunnel pipe's double in the test
# directory. Registers the service with the installed layout's default task script.
wine_install() {
    local bin=$1 product
    product="$(wine_native "$WINE_PRODUCT_DIR")"
    mkdir -p "$product/tools" "$product/data" "$(wine_native "$WINE_TEST_DIR")"
    cp "$bin/VantrelService.exe" "$bin/corlix.exe" "$product/"
    cp "$bin/tools/vantrel_vpn_task.ps1" "$product/tools/"
    cp "$bin/test-win32/data/app.so" "$product/data/"
    cp "$bin/test-win32/powershell.exe" "$(wine_native "$WINE_POWERSHELL_DIR")/powershell.exe"
    cp "$bin/test-win32/service_control.exe" "$bin/test-win32/task_run_probe.exe" "$bin/test-win32/window_probe.exe" \
        "$bin/test-win32/tray_probe.exe" "$bin/test-win32/autostart_probe.exe" "$bin/test-win32/uapi_pipe_double.exe" \
        "$bin/test-win32/local_request_probe.exe" "$bin/test-win32/private_security_probe.exe" "$(wine_native "$WINE_TEST_DIR")/"
    wine_run sc create VantrelService binPath= "\"$WINE_PRODUCT_DIR\\VantrelService.exe\""
}
