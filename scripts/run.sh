#!/usr/bin/env bash
# The main job: installs what is missing, builds, brings the development stack up (edge,
# API and the client namespace's VantrelService, with the programs installed from the
# build), signs the demo account in and brings the tunnel up as the ordinary user of the
# client namespace through vantrelctl, the client's command-line front end, and
# VantrelService; then starts the window, corlix, for that user: on this display when it
# can reach it, else on a private Xvfb where it continues past the session gate and saves a
# screenshot of the VPN screen with the tunnel connected. The tunnel stays up; the end
# tells how to take it down. Needs root for the network namespaces (re-runs itself
# through sudo).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then exec sudo -E bash "$0" "$@"; fi

source scripts/lib/x_display.sh
source scripts/lib/wait_until.sh
source scripts/lib/demo_window.sh

bash scripts/setup.sh
VANTREL_SKIP_WIN32=1 bash scripts/build.sh

stack=devstack/stack.sh
bash "$stack" up
bash "$stack" client-up
eval "$(bash "$stack" env | sed 's/^/export /')"

ctl="$VANTREL_INSTALL_DIR/vantrelctl"
user() { bash "$stack" user "$@"; }

# The demo account; its password is made once per run directory and kept beside the client.
email="${VANTREL_DEMO_EMAIL:-demo@vantrel.test}"
password_file="$VANTREL_STACK_DIR/client/demo-password"
if [ ! -s "$password_file" ]; then
    (umask 077 && head -c 18 /dev/urandom | base64 >"$password_file")
fi
password="$(cat "$password_file")"
if ! user "$ctl" signin --email "$email" <<<"$password" 2>/dev/null; then
    echo "run: registering $email"
    user "$ctl" register --email "$email" <<<"$password"
fi
user "$ctl" provision
user "$ctl" connect
user "$ctl" status

probe="${VANTREL_PROBE_URLS%%,*}"
code="$(user curl -s -o /dev/null -w '%{http_code}' --max-time 10 --cacert "$VANTREL_DEVSTACK_CA" "$probe" || true)"
if [ "$code" != 204 ]; then
    echo "run: $probe answered '$code' through the tunnel; see $VANTREL_CLIENT_BACKEND_LOG" >&2
    exit 1
fi

demo_window

cat <<INFO

The tunnel is up: $probe answered 204 through it (namespace $VANTREL_CLIENT_NS).
  demo account:   $email (password in $password_file)
  mailbox:        $VANTREL_MAILBOX
  stack logs:     $VANTREL_STACK_LOGS
  client logs:    $VANTREL_CLIENT_AUTH_LOG, $VANTREL_CLIENT_BACKEND_LOG, $VANTREL_STACK_LOGS/corlix.log
  programs:       $VANTREL_INSTALL_DIR (installed from the build)
  status:         bash $stack user $ctl status
  disconnect:     bash $stack user $ctl disconnect
  tear down:      bash $stack down   (add --purge to drop the CA, data and logs)
INFO
