# Failures the operator puts on one server so the client's fallback meets them for real, and
# their undoing. A server has at most one at a time; the API keeps them in its state
# ("server-faults"), so the API and the probe answer from there and "up" re-applies them:
#   silent  the endpoint address leaves the edge: handshakes go unanswered, nothing else changes
#   config  configuration requests for the server are refused (409)
#   probe   the probe answers 503 to whatever comes through the server's tunnel network
# shellcheck shell=bash

FAULT_MODES=(silent config probe)

devapi_op() { "$VANTREL_DEVAPI" "$1" --data "$DATA_DIR" "${@:2}"; }

# The edge slot that serves a server of the catalogue; empty when none does.
server_slot() { jq -r --arg id "$1" '.servers[] | select(.id == $id) | .edgeSlot // empty' "$(servers_file)"; }

faulted_servers() { devapi_op server-faults | jq -r --arg mode "${1:-}" 'to_entries[] | select($mode == "" or .value == $mode) | .key'; }

# endpoint_on_edge present|absent SLOT
endpoint_on_edge() {
    local address="${ENDPOINTS[$2]}/24"
    if [ "$1" = present ]; then
        ip -n "$VANTREL_EDGE_NS" addr replace "$address" dev "$VANTREL_EDGE_VETH"
    else
        ip -n "$VANTREL_EDGE_NS" addr del "$address" dev "$VANTREL_EDGE_VETH" 2>/dev/null || true
    fi
}

cmd_fail_server() {
    local id=${1:?server id} mode=${2:?silent, config or probe} slot
    [[ " ${FAULT_MODES[*]} " == *" $mode "* ]] || die "unknown failure $mode (silent, config or probe)"
    slot="$(server_slot "$id")"
    [ -n "$slot" ] || die "no server $id on the edge in $(servers_file)"
    ns_exists "$VANTREL_EDGE_NS" || die "the stack is not up"
    heal_one "$id"
    devapi_op server-fault --server "$id" --mode "$mode" >/dev/null || die "cannot record the failure of $id"
    [ "$mode" != silent ] || endpoint_on_edge absent "$slot"
    log "fail-server: $id $mode"
}

heal_one() {
    local id=$1 slot
    devapi_op server-fault --server "$id" --mode none >/dev/null || die "cannot clear the failure of $id"
    slot="$(server_slot "$id")"
    [ -z "$slot" ] || endpoint_on_edge present "$slot"
}

cmd_heal_server() {
    local id
    if [ "${1:-}" = --all ]; then
        for id in $(faulted_servers); do heal_one "$id"; done
    else
        heal_one "${1:?server id or --all}"
    fi
    log "heal-server: ${1}"
}

# After the underlay was (re)made: every endpoint on the edge but those of servers set
# silent, which stay off without a moment's gap that a handshake could slip through.
ensure_endpoints() {
    local id slot silent=" "
    for id in $(faulted_servers silent); do silent+="$(server_slot "$id") "; done
    for slot in "${EDGE_SLOTS[@]}"; do
        if [[ "$silent" == *" $slot "* ]]; then endpoint_on_edge absent "$slot"; else endpoint_on_edge present "$slot"; fi
    done
}
