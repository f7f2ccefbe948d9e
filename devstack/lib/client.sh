# The client namespace's privileged part, as the installer leaves a Windows machine: the
# programs installed from the build (cmake --install) into the run directory, where the
# ordinary user can read them wherever the checkout lives; VantrelService running as root
# with its token file and task script, the stand-in
# WireGuard installed under the mapped C:\Program Files\WireGuard, and the shared data
# directory with its state and server-cache directories open to every local user while each
# file in them belongs to its writer (sticky, what the creator-owner grant stands for). The client itself runs as an ordinary user (uid and
# gid 65534, "nobody": no user is created on the machine).
#
# Every client process runs inside an anchor process's mount namespace that has a private
# /run/wireguard: wireguard-go keeps its control socket there under the tunnel's fixed name
# (CorlixDev1), so two stacks on one machine would otherwise meet.
# shellcheck shell=bash

: "${VANTREL_BUILD_DIR:=$REPO_ROOT/build}"
INSTALL_DIR="$RUN_DIR/install"
CLIENT_DIR="$RUN_DIR/client"
CLIENT_DRIVE="$CLIENT_DIR/drive_c"
CLIENT_SHARED="$CLIENT_DRIVE/ProgramData/Corlix"
# Every process of the ordinary user starts through this helper; it says which uid that is.
ORDINARY_USER="$REPO_ROOT/scripts/lib/as_ordinary_user.sh"
CLIENT_UID="$(bash "$ORDINARY_USER" --uid)"
# The helper's second ordinary user (--second), for tests of two users.
SECOND_CLIENT_UID=65533
SERVICE_PORT=48737

client_anchor_pid() {
    local pid exe
    process_alive client-anchor || return 1
    read -r pid exe <"$PID_DIR/client-anchor.pid"
    echo "$pid"
}

# The environment of every client process, root or not.
CLIENT_ENV=("VANTREL_DRIVE_C=$CLIENT_DRIVE" "VANTREL_WINTOOLS_DIR=$INSTALL_DIR/wintools"
    "VANTREL_EXTRA_CA_FILE=$CA_DIR/ca.crt" "WG_I_PREFER_BUGGY_USERSPACE_TO_POLISHED_KMOD=1")

# in_client COMMAND...: runs as root in the client namespace, inside the anchor's mounts.
in_client() {
    local anchor
    anchor="$(client_anchor_pid)" || die "the client part is not up; run: stack.sh client-up"
    # Entering the mount namespace moves to its root; relative paths keep working from here.
    nsenter --target "$anchor" --net --mount --wd="$PWD" -- env "${CLIENT_ENV[@]}" "$@"
}

# as_client_user COMMAND...: the same as the ordinary user, with a home on the drive (also
# its working directory) and a runtime directory of its own (where corlix keeps its
# single-instance lock).
as_client_user() {
    in_client bash "$ORDINARY_USER" --home "$CLIENT_DRIVE/Users/nobody" XDG_RUNTIME_DIR="$CLIENT_DIR/runtime" "${CLIENT_ENV[@]}" \
        -- "$@"
}

# as_second_client_user COMMAND...: the same as a second ordinary user, with a home of its own
# on the drive (where the client's environment defaults put a user without a name).
as_second_client_user() {
    local home="$CLIENT_DRIVE/Users/user$SECOND_CLIENT_UID"
    in_client install -d -o "$SECOND_CLIENT_UID" -g "$SECOND_CLIENT_UID" "$home"
    in_client bash "$ORDINARY_USER" --second --home "$home" "${CLIENT_ENV[@]}" -- "$@"
}

start_client_anchor() {
    process_alive client-anchor && return 0
    local sleep_program
    sleep_program="$(readlink -f "$(command -v sleep)")"
    rm -f "$PID_DIR/client-anchor.pid"
    # The record is written before the mount; it counts only once the shell has become
    # sleep, i.e. once the private /run/wireguard is in place.
    setsid ip netns exec "$VANTREL_CLIENT_NS" unshare --mount --propagation private sh -c \
        'echo "$$ $1" >"$2" && mkdir -p /run/wireguard && mount -t tmpfs -o mode=0755 vantrel-client /run/wireguard && exec "$1" infinity' \
        anchor "$sleep_program" "$PID_DIR/client-anchor.pid" >>"$LOG_DIR/client-anchor.log" 2>&1 </dev/null &
    wait_for 50 process_alive client-anchor || die "the client namespace's anchor did not start; see $LOG_DIR/client-anchor.log"
}

# The drive as the installer leaves it. The token is kept across runs once made.
provision_client_drive() {
    local token_file="$CLIENT_SHARED/service_token"
    # The ordinary user reaches the drive and the CA through the run directory.
    chmod go+x "$RUN_DIR"
    mkdir -p "$CLIENT_SHARED" "$CLIENT_DRIVE/Program Files/WireGuard" "$CLIENT_DRIVE/Users/nobody" "$CLIENT_DIR/runtime"
    chmod 755 "$CLIENT_DIR" "$CLIENT_DRIVE"
    mkdir -p "$CLIENT_SHARED/state" "$CLIENT_SHARED/server-cache"
    chmod 1777 "$CLIENT_SHARED" "$CLIENT_SHARED/state" "$CLIENT_SHARED/server-cache"
    chmod 700 "$CLIENT_DIR/runtime"
    chown "$CLIENT_UID:$CLIENT_UID" "$CLIENT_DRIVE/Users/nobody" "$CLIENT_DIR/runtime"
    if [ "$(tr -d '\r\n' 2>/dev/null <"$token_file" | wc -c)" -lt 24 ]; then
        (umask 022 && head -c 48 /dev/urandom | base64 -w0 | tr -dc 'A-Za-z0-9' | head -c 40 >"$token_file.tmp" &&
            mv "$token_file.tmp" "$token_file")
    fi
    chmod 644 "$token_file"
    # What "winget install WireGuard.WireGuard" leaves, pointing at the stand-ins.
    ln -sfn "$INSTALL_DIR/wintools/wireguard" "$CLIENT_DRIVE/Program Files/WireGuard/wireguard.exe"
    ln -sfn "$INSTALL_DIR/wintools/wg" "$CLIENT_DRIVE/Program Files/WireGuard/wg.exe"
}

service_listening() {
    grep -q "service listening on 127.0.0.1:$SERVICE_PORT" "$CLIENT_SHARED/backend.log" 2>/dev/null &&
        in_client bash -c "exec 3<>/dev/tcp/127.0.0.1/$SERVICE_PORT" 2>/dev/null
}

start_client_service() {
    process_alive client-service && return 0
    local program="$INSTALL_DIR/VantrelService" anchor
    anchor="$(client_anchor_pid)"
    rm -f "$PID_DIR/client-service.pid"
    setsid nsenter --target "$anchor" --net --mount -- env "${CLIENT_ENV[@]}" bash -c 'echo "$$ $1" >"$2"; shift 2; exec "$@"' \
        start "$program" "$PID_DIR/client-service.pid" "$program" --task-script "$INSTALL_DIR/tools/vantrel_vpn_task.sh" \
        >>"$LOG_DIR/client-service.log" 2>&1 </dev/null &
    wait_for 50 process_alive client-service || die "VantrelService did not start; see $LOG_DIR/client-service.log"
    wait_for 50 service_listening || die "VantrelService does not listen; see $CLIENT_SHARED/backend.log"
}

# The installed copy the client runs; up to date with the build after every client-up
# (cmake --install copies only what changed).
install_client_programs() {
    local file
    [ -f "$VANTREL_BUILD_DIR/cmake_install.cmake" ] || die "no build in $VANTREL_BUILD_DIR; build first"
    cmake --install "$VANTREL_BUILD_DIR" --prefix "$INSTALL_DIR" >>"$LOG_DIR/client-install.log" ||
        die "installing the build failed; see $LOG_DIR/client-install.log"
    for file in corlix data/app.so VantrelService vantrelctl wintools/wireguard wintools/wg tools/vantrel_vpn_task.sh; do
        [ -e "$INSTALL_DIR/$file" ] || die "no $INSTALL_DIR/$file after installing; build first"
    done
    bash "$ORDINARY_USER" -- test -x "$INSTALL_DIR/vantrelctl" ||
        die "the ordinary user cannot reach $INSTALL_DIR; put VANTREL_STACK_DIR where every user may pass"
}

cmd_client_up() {
    ns_exists "$VANTREL_CLIENT_NS" || die "no namespace $VANTREL_CLIENT_NS; run: stack.sh up"
    command -v nsenter >/dev/null && command -v setpriv >/dev/null && command -v unshare >/dev/null ||
        die "missing nsenter, setpriv or unshare (util-linux)"
    mkdir -p "$CLIENT_DIR" "$PID_DIR" "$LOG_DIR"
    provision_client_drive
    install_client_programs
    start_client_anchor
    start_client_service
    log "client-up: VantrelService on 127.0.0.1:$SERVICE_PORT in $VANTREL_CLIENT_NS, drive C: $CLIENT_DRIVE, programs in $INSTALL_DIR"
}
