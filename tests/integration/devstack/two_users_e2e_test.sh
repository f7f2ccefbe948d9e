#!/usr/bin/env bash
# Two ordinary users of the client namespace, one after the other, through the real
# VantrelService and the real stand-ins: while the first user (uid 65534) is connected, the
# second (uid 65533) can neither read nor change her configuration files or her session,
# neither take her tunnel down nor replace it (the probe still answers through it), nor
# break the service's token for anybody; a session planted in the shared state directory is
# ignored; each user's temporary directory is private. Once the first user has signed out
# (her session and configuration gone, her tunnel left up), the second signs in and connects:
# the first user's files in the way are removed through the service.
set -euo pipefail

E2E_PREFIX=vtu
# shellcheck source=e2e_stack.sh
source "$(dirname "$0")/e2e_stack.sh"

second_uid=65533
# What the client's environment defaults make of a user without a name.
second_profile="$drive/Users/user$second_uid"
state="$shared/state"
local_service=http://127.0.0.1:48737

# second COMMAND...: as the second ordinary user, in the client namespace, as `user` runs the first.
second() { bash "$stack" second-user "$@"; }
probe() { user curl -s -o /dev/null -w '%{http_code}' --max-time "${1:-5}" --cacert "$ca" https://10.90.0.1/generate_204 || true; }
tunnel_up() { bash "$stack" client ip link show CorlixDev1 >/dev/null 2>&1; }
# service_as WHO PATH [CURL ARGS...]: a POST with the token, as `user` or `second`; the reply body.
service_as() {
    local who=$1 path=$2
    shift 2
    "$who" curl -s --max-time 130 -X POST -H "X-Vantrel-Local-Token: $token" "$@" "$local_service$path"
}
refused_with() { jq -e --arg m "$2" '.ok == false and .message == $m' <<<"$1" >/dev/null || fail "$3: $1"; }
owner_and_mode() { stat -c '%u %a' "$1"; }

step "stack, client part, the first user connected"
bash "$stack" up
bash "$stack" client-up
token="$(tr -d '\r\n' <"$shared/service_token")"
mkdir -p "$second_profile" && chown "$second_uid:$second_uid" "$second_profile"
[ "$(owner_and_mode "$shared")" = "0 1777" ] || fail "shared directory $(owner_and_mode "$shared"), not sticky"
user "$ctl" register --email anna@example.com <<<"anna-secret-1" >/dev/null || fail "register anna"
# A server of her choice, so that her preferences are written as well.
user "$ctl" connect --server nl-ams-1 >/dev/null 2>&1 || fail "anna's connect"
[ "$(probe 10)" = 204 ] || fail "no 204 through anna's tunnel"

step "her files belong to her alone"
anna_files=("$shared/CorlixDev1.conf" "$shared/CorlixDev1.base.conf" "$state/prefs.json" "$state/device_id.txt")
anna_files+=("$shared"/server-cache/*.base.conf "$drive/Users/nobody/AppData/Roaming/Vantrel/state/session.dat")
for file in "${anna_files[@]}"; do
    [ "$(owner_and_mode "$file")" = "65534 600" ] || fail "$file: $(owner_and_mode "$file")"
    ! second cat "$file" >/dev/null 2>&1 || fail "the second user read $file"
    ! second sh -c 'printf "Address = 10.66.66.66/32\n" >>"$1"' _ "$file" 2>/dev/null || fail "the second user changed $file"
    ! second mv "$file" "$file.away" 2>/dev/null || fail "the second user renamed $file"
done
! second sh -c 'printf "[Interface]\n" >"$1.tmp" && mv -f "$1.tmp" "$1"' _ "$shared/CorlixDev1.conf" 2>/dev/null ||
    fail "the second user replaced the configuration"
second rm -f "$shared/CorlixDev1.conf.tmp"

step "the second user can neither take her tunnel down nor replace it"
refused_with "$(service_as second /disconnect)" "tunnel belongs to another user" "disconnect by the second user"
refused_with "$(service_as second /connect)" "configuration file not owned by the caller" "connect by the second user"
refused_with "$(service_as second /remove-file -H 'X-Vantrel-File: CorlixDev1.conf')" "tunnel belongs to another user" \
    "removal of anna's configuration by the second user"
out="$(second "$ctl" tunnel down 2>&1)" && fail "the second user's vantrelctl took the tunnel down"
grep -q "включён у другого пользователя" <<<"$out" || fail "the second user was not told whose tunnel it is: $out"
tunnel_up || fail "anna's tunnel is gone"
[ "$(probe 10)" = 204 ] || fail "no 204 through anna's tunnel after the second user's attempts"
grep -q "protected request denied: tunnel held by another user" "$shared/backend.log" || fail "refusal not logged"

step "the token stays where it is for everybody"
! second mv "$shared/service_token" "$shared/service_token.away" 2>/dev/null || fail "the second user moved the token away"
! second rm -f "$shared/service_token" 2>/dev/null || fail "the second user removed the token"
! second sh -c 'echo stolen >"$1"' _ "$shared/service_token" 2>/dev/null || fail "the second user overwrote the token"
jq -e '.ok == true' <<<"$(user curl -s -H "X-Vantrel-Local-Token: $token" "$local_service/status")" >/dev/null ||
    fail "the first user's status request is refused"

step "each user's temporary directory is private"
for directory in "$drive/Users/nobody/AppData/Local/Temp" "$second_profile/AppData/Local/Temp"; do
    [ "$(stat -c %a "$directory")" = 700 ] || fail "$directory is $(stat -c %a "$directory")"
done
! second mkdir "$drive/Users/nobody/AppData/Local/Temp/VantrelUpdates" 2>/dev/null ||
    fail "the second user made the first user's update directory"

step "a session planted in the shared state directory is ignored"
second sh -c 'printf "%s" "$2" >"$1"' _ "$state/session.json" '{"accessToken":"planted-token","email":"boris@example.com"}'
# The first user signs out: her session and her configuration go, her tunnel stays up.
user rm -f "$drive/Users/nobody/AppData/Roaming/Vantrel/state/session.dat" "$shared/CorlixDev1.conf" "$shared/CorlixDev1.base.conf"
out="$(user "$ctl" servers 2>&1)" && fail "signed in without a session of her own: $out"
grep -q "not signed in" <<<"$out" || fail "not refused as signed out: $out"
[ ! -e "$drive/Users/nobody/AppData/Roaming/Vantrel/state/session.dat" ] || fail "the planted session was stored as hers"
tunnel_up || fail "signing out took the tunnel down"

step "after her, the second user signs in and connects"
second "$ctl" register --email boris@example.com <<<"boris-secret-1" >/dev/null || fail "register boris"
second "$ctl" connect 2>/dev/null || fail "boris's connect"
[ "$(owner_and_mode "$shared/CorlixDev1.conf")" = "$second_uid 600" ] || fail "configuration not boris's"
[ "$(owner_and_mode "$state/device_id.txt")" = "$second_uid 600" ] || fail "device identifier not boris's"
grep -q "native service remove-file name=state\\\\device_id.txt ok=true" "$shared/backend.log" ||
    fail "anna's device identifier was not removed through the service"
grep -q "service removed file of another user path=" "$shared/backend.log" || fail "no removal in the service's log"
[ "$(probe 10)" = 204 ] || fail "no 204 through boris's tunnel"
refused_with "$(service_as user /disconnect)" "tunnel belongs to another user" "disconnect of boris's tunnel by the first user"
second "$ctl" disconnect 2>/dev/null || fail "boris's disconnect"
! tunnel_up || fail "CorlixDev1 left after boris's disconnect"
echo "PASS"
