#!/usr/bin/env bash
# The client's private files under Wine, run through in_wine_prefix.sh: in a folder whose
# grants give everyone full control of what is created below it, a file created with the
# private grants gives everyone nothing while a plain one beside it inherits the grant; a
# private folder is made where none is and refused where a file is. Wine keeps a folder's
# grants only as far as its POSIX modes go, so the folder's own grants are not looked at here.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=wine_prefix.sh
source "$here/wine_prefix.sh"
[ -n "${WINEPREFIX:-}" ] || { echo "run through in_wine_prefix.sh"; exit 77; }

wine_run "$WINE_TEST_DIR\\private_security_probe.exe" 'C:\shared-by-all' || { echo "the probe failed:"; tail -n 20 "$WINE_LOG"; exit 1; }
answers="$(grep -a -E '^(private\.conf|plain\.conf|new-folder|file-as-folder) ' "$WINE_LOG" | tr -d '\r')"
expected='private.conf everyone=false
plain.conf everyone=true
new-folder private=true
file-as-folder private=false'
if [ "$answers" != "$expected" ]; then
    printf 'expected:\n%s\ngot:\n%s\n' "$expected" "$answers"
    exit 1
fi
echo "private files: ok"
