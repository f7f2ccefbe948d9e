#!/usr/bin/env bash
# Runs the window's connection-health test (the binary given) against a development stack of
# its own, as the client namespace's ordinary user through VantrelService, and does the
# operator's part for it: the test cannot change the stack (root, other namespaces), so it
# asks through a channel directory, one request file at a time ("request-N" holding the
# words of a command), and this script answers with "done-N" (the command's exit code, then
# its output). Commands: fail-server ID MODE, heal-server ID|--all, restart-peer ID (the
# edge forgets the session of the client's peer, as a restarted server does), spare-address
# add|del (a second address of the client namespace), events (the route events as stored).
set -euo pipefail

E2E_PREFIX=vth
# shellcheck source=e2e_stack.sh
source "$(dirname "$0")/e2e_stack.sh"
test_binary="${1:?the test binary}"

bash "$stack" up
bash "$stack" client-up
user "$ctl" register --email health@example.com <<<"health-secret-1" >/dev/null || fail "register"
# Configurations of every server kept, as after earlier use; the choice nl-ams-1.
for server in de-fra-1 nl-ams-2 nl-ams-1; do user "$ctl" provision --server "$server" >/dev/null 2>&1 || fail "provision $server"; done

channel="$VANTREL_STACK_DIR/channel"
mkdir -p "$channel"
chmod 0777 "$channel"

# The client's peer on the edge interface of SERVER, removed and put back as it was.
restart_peer() {
    local slot iface peer allowed
    slot="$(jq -r --arg id "$1" '.servers[] | select(.id == $id) | .edgeSlot' "$(dirname "$stack")/servers.json")"
    iface="${VANTREL_EDGE_WG_PREFIX}${slot}"
    peer="$(bash "$stack" client wg show CorlixDev1 public-key)"
    allowed="$(ip netns exec "$VANTREL_EDGE_NS" wg show "$iface" allowed-ips | awk -v p="$peer" '$1 == p {$1 = ""; print}' | xargs | tr ' ' ',')"
    [ -n "$allowed" ] || { echo "no peer $peer on $iface"; return 1; }
    ip netns exec "$VANTREL_EDGE_NS" wg set "$iface" peer "$peer" remove
    ip netns exec "$VANTREL_EDGE_NS" wg set "$iface" peer "$peer" allowed-ips "$allowed"
}

operate() {
    case "$1" in
        fail-server | heal-server) bash "$stack" "$@" ;;
        restart-peer) restart_peer "$2" ;;
        spare-address) bash "$stack" client ip addr "$2" "${VANTREL_ACCESS_NET:-10.76.0}.200/24" dev "${VANTREL_CLIENT_VETH:-vt-client}" ;;
        events) bash "$stack" op events --device "$(tr -d '\r\n' <"$shared/state/device_id.txt")" ;;
        *) echo "unknown request: $*"; return 2 ;;
    esac
}

serve_channel() {
    local n=1 request output code
    while kill -0 "$1" 2>/dev/null; do
        request="$channel/request-$n"
        if [ -f "$request" ]; then
            read -r -a words <"$request"
            code=0
            output="$(operate "${words[@]}" 2>&1)" || code=$?
            printf '%s\n%s\n' "$code" "$output" >"$channel/done-$n.tmp"
            chmod a+r "$channel/done-$n.tmp"
            mv "$channel/done-$n.tmp" "$channel/done-$n"
            n=$((n + 1))
        fi
        sleep 0.1
    done
}

# The ordinary user may not reach the build; the installed app.so serves the copy.
runner="$VANTREL_STACK_DIR/test-runner"
mkdir -p "$runner"
cp "$test_binary" "$runner/"
chmod -R a+rX "$runner"
# Screenshots, when asked for, are taken where the ordinary user may write and copied out.
shots="$runner/shots"
mkdir -p "$shots"
chmod 0777 "$shots"
user env LD_LIBRARY_PATH="$installed/data" QT_QPA_PLATFORM=offscreen VANTREL_E2E_CA="$ca" VANTREL_E2E_CHANNEL="$channel" \
    ${VANTREL_SCREENSHOT_DIR:+VANTREL_SCREENSHOT_DIR="$shots"} "$runner/$(basename "$test_binary")" &
tested=$!
serve_channel "$tested"
wait "$tested" || fail "the window's connection health"
if [ -n "${VANTREL_SCREENSHOT_DIR:-}" ]; then
    mkdir -p "$VANTREL_SCREENSHOT_DIR"
    cp "$shots"/*.png "$VANTREL_SCREENSHOT_DIR/"
fi
echo "PASS"
