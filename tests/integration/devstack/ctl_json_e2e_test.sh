#!/usr/bin/env bash
# vantrelctl --json as scripts use it, installed from the build and run as the client
# namespace's ordinary user against a stack of its own:
# - every reporting verb prints one object with "schema": 1, "ok", "error" and exactly the
#   keys the README documents for it, whatever happened (errors included, with their code
#   and exit code);
# - status --watch --json, started before a connect, shows disconnected, connecting (the
#   service busy with a task made slow), connected to the server the tunnel runs through,
#   disconnecting, disconnected, in that order, each change once; with the chosen server
#   silent it shows the wait for its handshake, and "reconnecting" while the server carrying
#   the tunnel does not answer its traffic, then connected again once it does;
# - the installed bash completion offers the verbs.
set -euo pipefail

E2E_PREFIX=vtj
# shellcheck source=e2e_stack.sh
source "$(dirname "$0")/e2e_stack.sh"

watch_out="$VANTREL_STACK_DIR/watch.out"
watcher=""
stop_watcher() {
    [ -n "$watcher" ] && kill -TERM -- "-$watcher" 2>/dev/null || true
    watcher=""
}
traffic=""
stop_traffic() {
    [ -n "$traffic" ] && kill -TERM -- "-$traffic" 2>/dev/null || true
    traffic=""
}
trap 'stop_watcher; stop_traffic; cleanup' EXIT

# json_of KEYS... -- ARGS...: runs vantrelctl ARGS as the user, checks that standard output is
# one object with exactly schema, ok, error and KEYS; the object in $json, the exit code in $code.
json_of() {
    local keys=(schema ok error)
    while [ "$1" != -- ]; do keys+=("$1"); shift; done
    shift
    code=0
    json="$(user "$ctl" "$@" --json 2>"$VANTREL_STACK_DIR/json.err")" || code=$?
    [ "$(wc -l <<<"$json")" -eq 1 ] || fail "$*: not one line on standard output: $json"
    local expected actual
    expected="$(printf '%s\n' "${keys[@]}" | sort | jq -Rsc 'split("\n") | map(select(. != ""))')"
    actual="$(jq -c 'keys' <<<"$json")" || fail "$*: not JSON: $json"
    [ "$actual" = "$expected" ] || fail "$*: keys $actual, documented $expected"
    [ "$(jq .schema <<<"$json")" = 1 ] || fail "$*: schema $(jq .schema <<<"$json")"
    # ok and error agree with the exit code.
    if [ "$code" -eq 0 ]; then
        [ "$(jq -c '[.ok, .error]' <<<"$json")" = '[true,null]' ] || fail "$*: exit 0 with $json"
    else
        [ "$(jq .ok <<<"$json")" = false ] && [ "$(jq -r '.error.message | length > 0' <<<"$json")" = true ] ||
            fail "$*: exit $code with $json"
    fi
}
field() { jq -c "$1" <<<"$json"; }
expect() { [ "$(field "$1")" = "$2" ] || fail "$3: $1 is $(field "$1"), not $2 ($json)"; }
session=(email apiBaseUrl)
connection=(connected serverId serverTitle messages)

step "stack and the client part"
bash "$stack" up
bash "$stack" client-up

step "before a session: the verb's keys, null, and the error's code"
json_of servers choice -- servers
[ "$code" -eq 3 ] || fail "servers without a session exited $code"
expect .error.code '"not_signed_in"' "servers"
expect '[.servers, .choice]' '[null,null]' "servers"
json_of serverId configPath -- provision
[ "$code" -eq 3 ] || fail "provision without a session exited $code"
json_of mode apps applied -- mode sideways
[ "$code" -eq 2 ] || fail "a wrong mode exited $code"
expect .error.code '"usage"' "mode sideways"

step "account verbs"
json_of "${session[@]}" -- register --email jo@example.com <<<"jo-secret-1"
expect .email '"jo@example.com"' "register"
[ "$(field '.apiBaseUrl | startswith("https://")')" = true ] || fail "register: apiBaseUrl $(field .apiBaseUrl)"
json_of "${session[@]}" -- signin --email jo@example.com <<<"jo-secret-1"
json_of "${session[@]}" -- signin --email jo@example.com <<<"wrong-secret"
[ "$code" -eq 1 ] || fail "a wrong password exited $code"
expect '[.error.code, .email, .apiBaseUrl]' '["failed","jo@example.com",null]' "signin with a wrong password"
json_of email message -- code-request --email jo@example.com
expect .message '"Код отправлен на email."' "code-request"
code_sent="$(bash "$stack" op last-code --to jo@example.com)"
json_of "${session[@]}" -- code-verify --email jo@example.com <<<"$code_sent"
expect .email '"jo@example.com"' "code-verify"

step "servers and modes"
json_of servers choice -- servers
expect .choice '"auto"' "servers"
expect '[.servers[] | select(.id == "nl-ams-1") | [.ready, .chosen]]' '[[true,false]]' "servers"
expect '[.servers[] | select(.id == "gb-lon-1") | .ready]' '[false]' "servers"
expect '[.servers[0] | keys[]]' '["chosen","id","ready","subtitle","title"]' "servers"
json_of serverId configPath -- provision --server nl-ams-1
expect .serverId '"nl-ams-1"' "provision"
json_of serverId configPath -- provision --server gb-lon-1
[ "$code" -eq 1 ] || fail "provisioning an unready server exited $code"
json_of mode apps applied -- mode social --apps telegram
expect '[.mode, .apps, .applied]' '["social",["telegram"],true]' "mode social"
json_of mode apps applied -- mode full
expect '[.mode, .applied]' '["full",true]' "mode full"
json_of leakProtection applied -- protection on
expect '[.leakProtection, .applied]' '[true,true]' "protection on"
json_of dnsServers applied -- dns server
expect '[.dnsServers, .applied]' '[[],true]' "dns server"
json_of code sent -- report
expect .sent false "report"
[ "$(field '.code | length > 20')" = true ] || fail "report: code $(field .code)"

step "status, and the watch across a connect and a disconnect"
json_of tunnel -- status
expect '[.tunnel.interfacePresent, .tunnel.isReallyConnected]' '[false,false]' "status before connecting"
setsid bash "$stack" user "$ctl" status --watch --json >"$watch_out" 2>"$VANTREL_STACK_DIR/watch.err" &
watcher=$!
# The watch's states, one per line.
states() { jq -r '.state' "$watch_out" 2>/dev/null; }
shows() { states | grep -qx "$1"; }
for _ in $(seq 600); do shows disconnected && break; sleep 0.2; done
shows disconnected || fail "the watch never showed disconnected: $(cat "$watch_out" "$VANTREL_STACK_DIR/watch.err")"
# Tasks that outlast the watch's quick look, as a loaded machine's would.
task="$installed/tools/vantrel_vpn_task.sh"
cp -p "$task" "$task.real"
printf '#!/bin/sh\nsleep 3\nexec "%s.real" "$@"\n' "$task" >"$task"
json_of "${connection[@]}" -- connect --server nl-ams-2
expect '[.connected, .serverId]' '[true,"nl-ams-2"]' "connect"
expect '.messages | type' '"array"' "connect"
for _ in $(seq 600); do shows connected && break; sleep 0.2; done
json_of "${connection[@]}" -- disconnect
expect .connected false "disconnect"
for _ in $(seq 600); do [ "$(states | tail -n 1)" = disconnected ] && shows connected && break; sleep 0.2; done
stop_watcher
mv "$task.real" "$task"
echo "watch: $(states | tr '\n' ' ')"
# A healthy server's first answer may or may not come before the watch's first look at the
# running tunnel.
[ "$(states | tr '\n' ' ' | sed 's/connecting handshake connected/connecting connected/')" = \
    "disconnected connecting connected disconnecting disconnected " ] ||
    fail "watched states out of order: $(states | tr '\n' ' ')"
connected_line="$(jq -c 'select(.state == "connected") | [.schema, .ok, .tunnelState, .serverId, .endpoint]' "$watch_out")"
[ "$connected_line" = '[1,true,"running","nl-ams-2","10.77.0.32:51821"]' ] || fail "the connected change: $connected_line"
jq -c 'keys' "$watch_out" | sort -u | grep -qx '\["endpoint","error","ok","schema","serverId","state","tunnelState"\]' ||
    fail "watch objects' keys: $(jq -c keys "$watch_out" | sort -u)"

step "the watch tells a silent server's wait for its handshake and a server that stopped answering"
: >"$watch_out"
setsid bash "$stack" user "$ctl" status --watch --json >"$watch_out" 2>"$VANTREL_STACK_DIR/watch.err" &
watcher=$!
for _ in $(seq 600); do shows disconnected && break; sleep 0.2; done
bash "$stack" fail-server nl-ams-2 silent >/dev/null
# Given up on 15 s after its tunnel came up; another server carries the tunnel.
json_of "${connection[@]}" -- connect --server nl-ams-2
expect .connected true "connect with the choice silent"
shows handshake || fail "the silent server's wait was not shown: $(states | tr '\n' ' ')"
for _ in $(seq 600); do [ "$(states | tail -n 1)" = connected ] && break; sleep 0.2; done
through="$(jq -r 'select(.state == "connected") | .serverId' "$watch_out" | tail -n 1)"
[ -n "$through" ] && [ "$through" != nl-ams-2 ] || fail "connected through ${through:-nothing}: $(states | tr '\n' ' ')"
# Traffic through the tunnel goes unanswered once its server is silent, then is answered again.
bash "$stack" fail-server "$through" silent >/dev/null
setsid bash "$stack" user bash -c 'while :; do curl -s -o /dev/null --max-time 1 --cacert "$1" https://10.90.0.1/generate_204; sleep 0.5; done' \
    _ "$ca" >/dev/null 2>&1 &
traffic=$!
for _ in $(seq 600); do shows reconnecting && break; sleep 0.2; done
shows reconnecting || fail "the silent server was not shown: $(states | tr '\n' ' ')"
bash "$stack" heal-server --all >/dev/null
for _ in $(seq 600); do [ "$(states | tail -n 1)" = connected ] && break; sleep 0.2; done
stop_traffic
stop_watcher
echo "watch: $(states | tr '\n' ' ')"
[ "$(states | tail -n 1)" = connected ] || fail "not connected again once the server answered: $(states | tr '\n' ' ')"
json_of "${connection[@]}" -- disconnect

step "the installed completion offers the verbs"
completion="$installed/share/bash-completion/completions/vantrelctl"
offered="$(user bash -c 'source "$1"; COMP_WORDS=("$2" ""); COMP_CWORD=1; _vantrelctl; printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$ctl")"
for verb in connect disconnect status servers code-request help; do
    grep -qx -- "$verb" <<<"$offered" || fail "completion does not offer $verb: $offered"
done
echo "PASS"
