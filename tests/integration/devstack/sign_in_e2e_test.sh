#!/usr/bin/env bash
# Sign-in against the development stack, end to end, in uniquely named namespaces:
# vantrelctl, installed from the build, as the client namespace's ordinary user runs the
# sign-in screen's own flows. An e-mail code read from the stack's mailbox signs in, a wrong
# code is refused with the screen's message, password sign-in and registration, an existing
# address, a password of 5 characters refused before any request, and the tunnel taken down
# before each request (it is up through VantrelService before, gone after).
set -euo pipefail

[ "$(id -u)" -eq 0 ] || { echo "needs root for network namespaces"; exit 77; }
[ -c /dev/net/tun ] || { echo "needs /dev/net/tun"; exit 77; }

here="$(cd "$(dirname "$0")" && pwd)"
stack="$here/../../../devstack/stack.sh"
: "${VANTREL_BUILD_DIR:?the build directory}"
export VANTREL_BUILD_DIR
# shellcheck source=../../../devstack/lib/throwaway.sh
source "$here/../../../devstack/lib/throwaway.sh"
throwaway_stack vs
export VANTREL_CODE_TTL=120
trap throwaway_stack_down EXIT

installed="$VANTREL_STACK_DIR/install"
ctl="$installed/vantrelctl"
drive="$VANTREL_STACK_DIR/client/drive_c"
auth_log="$drive/ProgramData/Corlix/auth.log"

fail() {
    echo "FAIL: $*" >&2
    [ -f "$auth_log" ] && { echo "--- $auth_log" >&2; tail -n 30 "$auth_log" >&2; }
    exit 1
}
step() { echo "--- $*"; }
user() { bash "$stack" user "$@"; }
tunnel_link() { bash "$stack" client ip link show CorlixDev1 >/dev/null 2>&1; }
log_since() { tail -n +"$(($1 + 1))" "$auth_log"; }
log_lines() { [ -f "$auth_log" ] && wc -l <"$auth_log" || echo 0; }

step "stack and the client's privileged part up"
bash "$stack" up
bash "$stack" client-up

step "an e-mail code from the mailbox signs a new user in"
out="$(user "$ctl" code-request --email carol@example.com)" || fail "code request: $out"
[ "$out" = "Код отправлен на email." ] || fail "code request said: $out"
code="$(bash "$stack" op last-code --to carol@example.com)"
[[ "$code" =~ ^[0-9]{4}$ ]] || fail "no code in the mailbox: $code"
user "$ctl" code-verify --email carol@example.com <<<"$code" | grep -q "^signed in as carol@example.com through " ||
    fail "sign-in with the code"
grep -q "challenge verify result ok=true msg=$" "$auth_log" || fail "no verify line in the authentication log"
grep -q "onAuthSuccess ok=true" "$auth_log" || fail "no completion line"

step "a wrong code is refused with the screen's message"
user "$ctl" code-request --email carol@example.com >/dev/null || fail "second code request"
code="$(bash "$stack" op last-code --to carol@example.com)"
wrong="$(printf '%04d' $(((10#$code + 1) % 10000)))"
if out="$(user "$ctl" code-verify --email carol@example.com <<<"$wrong" 2>&1)"; then fail "signed in with a wrong code"; fi
[ "$out" = "Код не подошёл или уже истёк. Запроси новый код и попробуй снова." ] || fail "wrong code said: $out"

step "registration, an existing address, password sign-in"
user "$ctl" register --email dave@example.com <<<"dave-secret" | grep -q "^signed in as dave@example.com" || fail "register"
if out="$(user "$ctl" register --email dave@example.com <<<"dave-secret" 2>&1)"; then fail "registered twice"; fi
[ "$out" = "Пользователь с таким email уже зарегистрирован. Войди по паролю или используй код." ] || fail "existing address said: $out"
user "$ctl" signin --email dave@example.com <<<"dave-secret" | grep -q "^signed in as dave@example.com" || fail "password sign-in"
if out="$(user "$ctl" signin --email dave@example.com <<<"wrong-secret" 2>&1)"; then fail "signed in with a wrong password"; fi
[ "$out" = "Неверный email или пароль. Проверь данные и попробуй снова." ] || fail "wrong password said: $out"

step "a password of 5 characters is refused before any request"
seen="$(log_lines)"
if out="$(user "$ctl" register --email erin@example.com <<<"12345" 2>&1)"; then fail "registered with 5 characters"; fi
[ "$out" = "Пароль минимум 6 символов." ] || fail "short password said: $out"
[ -z "$(log_since "$seen")" ] || fail "something was logged: $(log_since "$seen")"
! bash "$stack" op users | grep -q erin@example.com || fail "the account was created"

step "the tunnel is brought down before a request"
user "$ctl" provision >/dev/null || fail "provision"
user "$ctl" connect || fail "connect"
tunnel_link || fail "no tunnel after connect"
seen="$(log_lines)"
user "$ctl" code-request --email carol@example.com >/dev/null || fail "code request with the tunnel up"
! tunnel_link || fail "the tunnel is still up after the code request"
log_since "$seen" | grep -q "disconnect before email_challenge_start ok=true msg=$" || fail "no disconnect line: $(log_since "$seen")"
user "$ctl" connect || fail "reconnect"
user "$ctl" signin --email dave@example.com <<<"dave-secret" >/dev/null || fail "sign-in with the tunnel up"
! tunnel_link || fail "the tunnel is still up after the password sign-in"

echo "PASS"
