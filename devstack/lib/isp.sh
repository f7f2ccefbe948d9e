# The client's internet provider, besides routing (lib/network.sh): a listener and a
# resolver of its own, outside every tunnel. Whatever reaches them from the client went
# around the tunnel; the leak-protection tests count on exactly that.
# shellcheck shell=bash

ISP_DIR="$RUN_DIR/isp"

start_isp_services() {
    start_resolver isp-resolver "$VANTREL_ISP_NS" "${ISP_RESOLVER_ADDRESSES[0]}" "${ISP_RESOLVER_ADDRESSES[@]}"
    process_alive isp-listener && return 0
    mkdir -p "$ISP_DIR/www"
    echo "isp" >"$ISP_DIR/www/index.html"
    # On every address of the provider's namespace, IPv4 and IPv6; each request is a log line.
    # The system interpreter by its path: a version manager's shim would stand in its place.
    start_in_ns isp-listener "$VANTREL_ISP_NS" /usr/bin/python3 -m http.server --bind :: --directory "$ISP_DIR/www" 80
}

stop_isp_services() {
    stop_process isp-listener
    stop_process isp-resolver
}
