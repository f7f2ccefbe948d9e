# The two namespaces and the veth pair between them. Nothing here touches the machine's
# own namespace: the pair is created inside the edge namespace with its peer end placed
# straight into the client namespace.
# shellcheck shell=bash

ensure_namespaces() {
    local ns
    for ns in "$VANTREL_EDGE_NS" "$VANTREL_CLIENT_NS"; do
        ns_exists "$ns" || ip netns add "$ns" || die "cannot create namespace $ns"
        ip -n "$ns" link set lo up
    done
    if ! link_exists "$VANTREL_EDGE_NS" "$VANTREL_EDGE_VETH"; then
        # A half-made pair from an interrupted run would block the new one.
        ip -n "$VANTREL_CLIENT_NS" link del "$VANTREL_CLIENT_VETH" 2>/dev/null || true
        ip -n "$VANTREL_EDGE_NS" link add "$VANTREL_EDGE_VETH" type veth \
            peer name "$VANTREL_CLIENT_VETH" netns "$VANTREL_CLIENT_NS" || die "cannot create the veth pair"
    fi
    local address
    for address in "$API_ADDRESS" "${ENDPOINTS[@]}"; do
        ip -n "$VANTREL_EDGE_NS" addr replace "$address/24" dev "$VANTREL_EDGE_VETH"
    done
    for address in "${PROBE_LISTEN_ADDRESSES[@]}"; do
        ip -n "$VANTREL_EDGE_NS" addr replace "$address/32" dev lo
    done
    ip -n "$VANTREL_EDGE_NS" link set "$VANTREL_EDGE_VETH" up
    ip -n "$VANTREL_CLIENT_NS" addr replace "$CLIENT_ADDRESS/24" dev "$VANTREL_CLIENT_VETH"
    ip -n "$VANTREL_CLIENT_NS" link set "$VANTREL_CLIENT_VETH" up
}

# Exited children of a finished "up" wait for their reaper; only live processes count.
no_live_process_in() {
    local pid
    for pid in $(ip netns pids "$1" 2>/dev/null); do
        ! pid_running "$pid" || return 1
    done
}

remove_namespaces() {
    local ns pid
    for ns in "$VANTREL_CLIENT_NS" "$VANTREL_EDGE_NS"; do
        ns_exists "$ns" || continue
        # Whatever still runs inside was started for this stack (client, service, tunnels).
        for pid in $(ip netns pids "$ns" 2>/dev/null); do kill "$pid" 2>/dev/null || true; done
        wait_for 25 no_live_process_in "$ns" ||
            for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -9 "$pid" 2>/dev/null || true; done
        ip netns del "$ns" || log "cannot delete namespace $ns"
    done
}
