#!/usr/bin/env bash
# The development API's HTTPS front end against careless and hostile clients, from the
# client namespace of a stack of its own: deeply nested JSON, bodies past the limit in
# chunks or compressed, e-mail code requests past their limit, idle connections, and the
# small writes of every answer (accepted sockets must not delay them).
set -euo pipefail

[ "$(id -u)" -eq 0 ] || { echo "needs root for network namespaces"; exit 77; }
[ -c /dev/net/tun ] || { echo "needs /dev/net/tun"; exit 77; }

here="$(cd "$(dirname "$0")" && pwd)"
stack="$here/../../../devstack/stack.sh"
# shellcheck source=../../../devstack/lib/throwaway.sh
source "$here/../../../devstack/lib/throwaway.sh"
throwaway_stack vf
trap throwaway_stack_down EXIT
work="$VANTREL_STACK_DIR/work"

fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "--- $*"; }
ca="$VANTREL_STACK_DIR/ca/ca.crt"
api=https://10.77.0.1:8443

# post PATH FILE [curl options...]: the status of a POST of the file's bytes, 000 when none came.
post() {
    local path=$1 file=$2; shift 2
    ip netns exec "$VANTREL_CLIENT_NS" curl -s -o /dev/null -w '%{http_code}' --max-time 20 --cacert "$ca" \
        -H 'Content-Type: application/json' --data-binary "@$file" "$@" "$api$path" || true
}
health() { ip netns exec "$VANTREL_CLIENT_NS" curl -s -o /dev/null -w '%{http_code}' --max-time "${1:-5}" --cacert "$ca" "$api/healthz" || true; }

step "stack up"
bash "$stack" up >/dev/null
mkdir -p "$work"
[ "$(health)" = 200 ] || fail "no health"

step "an object holding 100,000 nested arrays is refused, and the instance lives on"
python3 -c 'import sys; sys.stdout.write("{\"email\": " + "[" * 100000 + "]" * 100000 + "}")' >"$work/nested.json"
[ "$(post /api/v1/auth/login "$work/nested.json")" = 400 ] || fail "nested body not refused with 400"
[ "$(health)" = 200 ] || fail "the instance died on a nested body"

step "the body limit holds for the decoded body, chunked or compressed"
python3 -c 'import sys; sys.stdout.write("{\"email\": \"a@example.com\", \"pad\": \"" + " " * (3 << 20) + "\"}")' >"$work/large.json"
head -c $((16 << 20)) /dev/zero | gzip -c >"$work/zeros.gz"
echo '{"email": "a@example.com", "password": "wrong!"}' >"$work/small.json"
[ "$(post /api/v1/auth/login "$work/large.json" -H 'Transfer-Encoding: chunked')" = 413 ] || fail "3 MB chunked body accepted"
[ "$(post /api/v1/auth/login "$work/zeros.gz" -H 'Content-Encoding: gzip')" = 413 ] || fail "16 MB behind gzip accepted"
[ "$(post /api/v1/auth/login "$work/large.json")" = 413 ] || fail "3 MB body with a length accepted"
[ "$(post /api/v1/auth/login "$work/small.json" -H 'Transfer-Encoding: chunked')" = 401 ] || fail "small chunked body not judged"
[ "$(health)" = 200 ] || fail "no health after large bodies"

step "e-mail code requests past the limit get the service's own error"
echo '{"method": "email_code", "email": "ann@example.com"}' >"$work/start.json"
for _ in 1 2 3 4 5; do [ "$(post /api/v1/auth/challenge/start "$work/start.json")" = 200 ] || fail "code request refused early"; done
answer="$(ip netns exec "$VANTREL_CLIENT_NS" curl -s -i --max-time 10 --cacert "$ca" -H 'Content-Type: application/json' \
    --data-binary "@$work/start.json" "$api/api/v1/auth/challenge/start" | tr -d '\r')"
grep -q '^HTTP/1.1 429' <<<"$answer" || fail "sixth code request not refused: $answer"
grep -qi '^Retry-After: [0-9]' <<<"$answer" || fail "no Retry-After: $answer"
grep -q '{"detail":"too many code requests; try again later"}' <<<"$answer" || fail "unexpected body: $answer"

step "idle connections do not stall others"
sockets() { ip netns exec "$VANTREL_CLIENT_NS" python3 "$here/front_sockets.py" "$@"; }
[ "$(sockets idle "$ca" 16)" = 200 ] || fail "/healthz stalled behind 16 idle connections"

step "accepted connections send small writes at once (TCP_NODELAY)"
pid="$(cut -d' ' -f1 "$VANTREL_STACK_DIR/pids/api-primary.pid")"
[ "$(sockets nodelay "$pid")" = 1 ] || fail "accepted socket without TCP_NODELAY"
echo "PASS"
