#!/usr/bin/env bash
# scripts/lib/as_ordinary_user.sh: a command runs as the ordinary user (65534 under root),
# from the home given, in an environment of only what was given; a command, argument, value
# or home inside the checkout or the build is refused before anything runs, since that user
# may not reach a checkout in a closed directory. And the rule holds for every script and
# test, present and future: none but the helper drops rights itself.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
checkout="$(cd "$here/../../.." && pwd)"
helper="$checkout/scripts/lib/as_ordinary_user.sh"
: "${VANTREL_BUILD_DIR:?the build directory}"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

place="$(mktemp -d /tmp/vantrel-ordinary-user-test.XXXXXX)"
trap 'rm -rf "$place"' EXIT
chmod 755 "$place"
uid="$(bash "$helper" --uid)"
if [ "$(id -u)" -eq 0 ]; then [ "$uid" = 65534 ] || fail "under root the ordinary user is $uid, not 65534"; fi
home="$place/home"
mkdir "$home"
chown "$uid" "$home"

echo "--- the command runs as the ordinary user, from its home, with only the given environment"
identity="$(bash "$helper" --home "$home" -- sh -c 'id -u; id -G; pwd')"
groups="$uid"
[ "$(id -u)" -eq 0 ] || groups="$(id -G)"
[ "$identity" = "$(printf '%s\n' "$uid" "$groups" "$home")" ] || fail "identity or working directory: $identity"
environment="$(VANTREL_SECRET=leaked bash "$helper" --home "$home" GIVEN=yes -- env | sort)"
[ "$environment" = "$(printf '%s\n' GIVEN=yes "HOME=$home" LANG=C.UTF-8 PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/sbin:/usr/sbin:/sbin)" ] ||
    fail "the environment is not just what was given: $environment"
bash "$helper" --home "$home" -- sh -c ': >"$HOME/written"' || fail "the ordinary user cannot write its home"
[ "$(stat -c %u "$home/written")" = "$uid" ] || fail "the home's file is not the ordinary user's"
if [ "$(id -u)" -eq 0 ]; then
    [ "$(bash "$helper" --second -- sh -c 'id -u; id -G')" = "$(printf '65533\n65533')" ] || fail "the second ordinary user is not 65533"
fi

echo "--- anything inside the checkout or the build is refused before it runs"
marker="$place/ran"
# refused CASE HELPER-ARGUMENTS...: exit 126 with the reason, and the command never ran.
refused() {
    local name=$1 status=0 err
    shift
    err="$(bash "$helper" "$@" 2>&1 >/dev/null)" || status=$?
    [ "$status" = 126 ] || fail "$name inside the checkout: exit $status, not 126"
    grep -q "which the ordinary user may not reach" <<<"$err" || fail "$name: no reason given: $err"
    [ ! -e "$marker" ] || fail "$name: the command ran although it was refused"
}
refused "the command" -- "$checkout/scripts/lib/x_display.sh"
refused "an argument" -- touch "$marker" "$(cd "$VANTREL_BUILD_DIR" && pwd -P)/bin/vantrelctl"
mkdir "$place/build"
VANTREL_BUILD_DIR="$place/build" refused "a build outside the checkout" -- touch "$marker" "$place/build/bin/vantrelctl"
refused "a value" "CONFIG=$checkout/README.md" -- touch "$marker"
refused "the home" --home "$checkout" -- touch "$marker"

echo "--- nothing but the helper drops rights itself"
# A process started as another user through setpriv, runuser, su or sudo bypasses the helper's
# installed-copy rule; AsNobody switches the test process itself for a file check only.
mapfile -t offenders < <(cd "$checkout" && grep -rlE --exclude-dir=.git --exclude-dir='build*' \
    -e '--re[ug]id|\brunuser\b|\bsudo +-u\b|\bsu +-' . | grep -vxF -e ./scripts/lib/as_ordinary_user.sh -e "./${here#"$checkout"/}/$(basename "$0")" || true)
[ "${#offenders[@]}" -eq 0 ] || fail "start ordinary-user processes through scripts/lib/as_ordinary_user.sh, not in: ${offenders[*]}"
echo "ok"
