#!/usr/bin/env bash
# Runs the window's connect test (the binary given) against a development stack of its own,
# as the client namespace's ordinary user through VantrelService: the user is registered with
# vantrelctl, the test binary is copied where that user can read it and runs there on the
# offscreen platform with the installed app; then the route events the service stored for the
# press are checked.
set -euo pipefail

E2E_PREFIX=vtw
# shellcheck source=e2e_stack.sh
source "$(dirname "$0")/e2e_stack.sh"
test_binary="${1:?the test binary}"

bash "$stack" up
bash "$stack" client-up
user "$ctl" register --email win@example.com <<<"win-secret-1" >/dev/null || fail "register"

# The ordinary user may not reach the build; the installed app.so serves the copy.
runner="$VANTREL_STACK_DIR/test-runner"
mkdir -p "$runner"
cp "$test_binary" "$runner/"
chmod -R a+rX "$runner"
user env LD_LIBRARY_PATH="$installed/data" QT_QPA_PLATFORM=offscreen VANTREL_E2E_CA="$ca" \
    "$runner/$(basename "$test_binary")" || fail "the window's connect"

step "route events of the press, as the service stored them"
device="$(tr -d '\r\n' <"$shared/state/device_id.txt")"
events="$(bash "$stack" op events --device "$device" |
    jq -c '.[] | [.stage, .serverId, .ok, .details.attempt, .details.candidates, .details.autoMode, (.latencyMs != null)]' | sort)"
expected='["config_fetch","nl-ams-1",true,1,3,true,true]
["connect","nl-ams-1",true,1,3,true,true]
["connected","nl-ams-1",true,1,3,true,false]
["post_connect_probe","nl-ams-1",true,1,3,true,true]'
[ "$events" = "$(sort <<<"$expected")" ] || fail "route events: $events"
bash "$stack" op events --device "$device" |
    jq -e '[.[] | select(.stage == "post_connect_probe")][0] |
           .details.statusCode == 204 and .details.target == "https://10.90.0.1/generate_204" and .details.error == null
           and .message == "YouTube route confirmed after VPN connect."' >/dev/null ||
    fail "the probe's event lacks its details: $(bash "$stack" op events --device "$device")"
bash "$stack" op events --device "$device" |
    jq -e '[.[] | select(.stage == "connected")][0].message == "VPN подключён и подтверждён клиентом."' >/dev/null ||
    fail "the connected event's message"
echo "PASS"
