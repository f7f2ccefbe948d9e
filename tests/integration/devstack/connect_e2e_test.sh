#!/usr/bin/env bash
# The VPN button's connect and disconnect through vantrelctl (the same orchestration) as the
# client namespace's ordinary user, through VantrelService, against a stack of its own whose
# servers the operator makes fail for real:
# - nl-ams-1 silent and nl-ams-2 refused by the probe: de-fra-1, the third candidate, is
#   used; nl-ams-2's tunnel was stopped before de-fra-1 was tried; the route events carry
#   attempts 1 to 3 of 3 candidates; the automatic choice stays automatic;
# - connect --server while the service refuses to stop the running tunnel: a non-zero exit,
#   the tunnel stays where it was;
# - disconnect takes the tunnel down and restores the routes;
# - connect --server nl-ams-1 with its configuration refused (and none kept): nl-ams-2 follows,
#   the choice stays nl-ams-1 and is saved;
# - a plain connect with nothing failing uses the saved choice.
set -euo pipefail

E2E_PREFIX=vtk
# shellcheck source=e2e_stack.sh
source "$(dirname "$0")/e2e_stack.sh"

client() { bash "$stack" client "$@"; }
probe() { user curl -s -o /dev/null -w '%{http_code}' --max-time "${1:-5}" --cacert "$ca" https://10.90.0.1/generate_204 || true; }
routes() { client ip -4 route show | sort; }
tunnel_endpoint() { client wg show CorlixDev1 endpoints 2>/dev/null | awk '{print $2}'; }
# The saved server choice; "auto" while none was saved.
saved_choice() { jq -r '.serverId // "auto"' "$shared/state/prefs.json" 2>/dev/null || echo auto; }
device() { tr -d '\r\n' <"$shared/state/device_id.txt"; }
# The route events of the device from event number $1 on, one compact line each.
events_from() {
    bash "$stack" op events --device "$(device)" |
        jq -c --argjson from "$1" '.[$from:][] | [.stage, .serverId, .ok, (.errorCode // ""), .details.attempt, .details.candidates, .details.autoMode]'
}
event_count() { bash "$stack" op events --device "$(device)" | jq length; }
# connect_as ARGS...: vantrelctl connect; its standard error (the busy labels) in $labels.
connect_as() {
    local err="$VANTREL_STACK_DIR/connect.err"
    user "$ctl" connect "$@" 2>"$err" || fail "connect $*: $(cat "$err")"
    labels="$(cat "$err")"
}

step "stack, client part and a new user"
bash "$stack" up
bash "$stack" client-up
user "$ctl" register --email kim@example.com <<<"kim-secret-1" >/dev/null || fail "register"
direct_routes="$(routes)"

step "fallback: nl-ams-1 silent, nl-ams-2 refused by the probe, de-fra-1 used"
bash "$stack" fail-server nl-ams-1 silent
bash "$stack" fail-server nl-ams-2 probe
connect_as
[ "$(tunnel_endpoint)" = 10.77.0.34:51822 ] || fail "not connected through de-fra-1: $(tunnel_endpoint)"
[ "$(probe 10)" = 204 ] || fail "no 204 through de-fra-1"
for label in "Получаем конфиг..." "Запускаем VPN..." "Пробуем запасной узел..." "Проверяем YouTube..."; do
    grep -qF "$label" <<<"$labels" || fail "busy label $label not shown: $labels"
done
expected='["config_fetch","nl-ams-1",true,"",1,3,true]
["connect","nl-ams-1",false,"connect_failed",1,3,true]
["config_fetch","nl-ams-2",true,"",2,3,true]
["connect","nl-ams-2",true,"",2,3,true]
["connected","nl-ams-2",true,"",2,3,true]
["post_connect_probe","nl-ams-2",false,"youtube_http_503",2,3,true]
["config_fetch","de-fra-1",true,"",3,3,true]
["connect","de-fra-1",true,"",3,3,true]
["connected","de-fra-1",true,"",3,3,true]
["post_connect_probe","de-fra-1",true,"",3,3,true]'
# Events are sent in the background and may arrive out of order: compare them sorted.
[ "$(events_from 0 | sort)" = "$(sort <<<"$expected")" ] || fail "route events: $(events_from 0)"
# nl-ams-2's tunnel was taken down (through the service) before the third candidate was tried.
order="$(grep -nE 'post connect probe rejected server=nl-ams-2|toggle connect candidate 3/3' "$shared/auth.log" | cut -d: -f1 | tr '\n' ' ')"
read -r rejected third <<<"$order"
[ -n "${third:-}" ] && [ "$rejected" -lt "$third" ] || fail "no rejection of nl-ams-2 before the third candidate"
rejected_at="$(sed -n "${rejected}p" "$shared/auth.log" | cut -c2-24)"
third_at="$(sed -n "${third}p" "$shared/auth.log" | cut -c2-24)"
awk -v from="$rejected_at" -v to="$third_at" 'substr($0, 2, 23) >= from && substr($0, 2, 23) <= to' "$shared/backend.log" |
    grep -q "native service disconnect ok=true" || fail "nl-ams-2's tunnel was not stopped before de-fra-1 was tried"
[ "$(saved_choice)" = auto ] || fail "saved choice $(saved_choice): the automatic choice was replaced"

step "connect --server while the running tunnel cannot be stopped: non-zero exit, tunnel kept"
task="$installed/tools/vantrel_vpn_task.sh"
cp -p "$task" "$task.real"
printf '#!/bin/sh\ncase " $* " in *" Disconnect "*) exit 1 ;; esac\nexec "%s.real" "$@"\n' "$task" >"$task"
switched=0
user "$ctl" connect --server nl-ams-1 >/dev/null 2>&1 || switched=$?
mv "$task.real" "$task"
[ "$switched" -ne 0 ] || fail "connect --server exited 0 with the old tunnel still up"
[ "$(tunnel_endpoint)" = 10.77.0.34:51822 ] || fail "the tunnel moved although it could not be stopped: $(tunnel_endpoint)"

step "disconnect restores the routes"
bash "$stack" heal-server --all
user "$ctl" disconnect 2>/dev/null || fail "disconnect"
! client ip link show CorlixDev1 >/dev/null 2>&1 || fail "CorlixDev1 left after disconnect"
[ "$(routes)" = "$direct_routes" ] || fail "routes not restored: $(routes)"
[ "$(probe 3)" = 000 ] || fail "probe reachable after disconnect"

step "connect --server nl-ams-1 with its configuration refused: nl-ams-2 follows"
bash "$stack" fail-server nl-ams-1 config
# Without a configuration of nl-ams-1 kept from the first connect, which provisioning would reuse.
rm -f "$shared/server-cache/nl-ams-1.base.conf"
seen="$(event_count)"
connect_as --server nl-ams-1
[ "$(tunnel_endpoint)" = 10.77.0.32:51821 ] || fail "not connected through nl-ams-2: $(tunnel_endpoint)"
events_from "$seen" | grep -qx '\["config_fetch","nl-ams-1",false,"config_fetch_failed",1,3,false\]' ||
    fail "no failed configuration event: $(events_from "$seen")"
events_from "$seen" | grep -qx '\["post_connect_probe","nl-ams-2",true,"",2,3,false\]' || fail "nl-ams-2 not probed as attempt 2"
[ "$(saved_choice)" = nl-ams-1 ] || fail "saved choice $(saved_choice) after the fallback, not the one asked for"
user "$ctl" disconnect 2>/dev/null || fail "second disconnect"

step "a plain connect uses the saved choice"
bash "$stack" heal-server --all
connect_as
[ "$(tunnel_endpoint)" = 10.77.0.31:51820 ] || fail "the saved choice was not used: $(tunnel_endpoint)"
[ "$(probe 10)" = 204 ] || fail "no 204 after a plain connect"
user "$ctl" disconnect 2>/dev/null || fail "last disconnect"
[ "$(routes)" = "$direct_routes" ] || fail "routes not restored after the last disconnect"
echo "PASS"
