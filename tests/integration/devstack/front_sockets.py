#!/usr/bin/env python3
"""Socket-level checks of the development API for api_front_test.sh, run in the client
namespace (plain standard library; pidfd_getfd needs root and Linux 5.6).

  front_sockets.py idle CA COUNT   opens COUNT idle connections, then prints the status of
                                   /healthz with a 4 s time-out (000: none in time)
  front_sockets.py nodelay PID     prints TCP_NODELAY (0 or 1) of the socket that process PID
                                   accepted for a fresh connection of ours
"""

import ctypes
import os
import socket
import subprocess
import sys
import time

HOST, PORT = "10.77.0.1", 8443
SYS_PIDFD_GETFD = 438


def idle(ca, count):
    held = [socket.create_connection((HOST, PORT), timeout=10) for _ in range(count)]
    time.sleep(0.2)
    result = subprocess.run(["curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "4", "--cacert", ca,
                             f"https://{HOST}:{PORT}/healthz"], capture_output=True, text=True)
    print(result.stdout or "000")
    for connection in held:
        connection.close()


def accepted_socket(pid, peer, deadline):
    """A duplicate of the server's socket whose peer is `peer`."""
    libc = ctypes.CDLL(None, use_errno=True)
    pidfd = os.pidfd_open(pid)
    try:
        while time.monotonic() < deadline:
            for name in os.listdir(f"/proc/{pid}/fd"):
                try:
                    if not os.readlink(f"/proc/{pid}/fd/{name}").startswith("socket:"):
                        continue
                except OSError:
                    continue
                fd = libc.syscall(SYS_PIDFD_GETFD, pidfd, int(name), 0)
                if fd < 0:
                    continue
                candidate = socket.socket(fileno=fd)
                try:
                    if candidate.family == socket.AF_INET and candidate.getpeername() == peer:
                        return candidate
                except OSError:
                    pass
                candidate.close()
            time.sleep(0.05)
    finally:
        os.close(pidfd)
    raise SystemExit("the server's socket for our connection was not found")


def nodelay(pid):
    with socket.create_connection((HOST, PORT), timeout=10) as ours:
        server = accepted_socket(pid, ours.getsockname(), time.monotonic() + 5)
        print(server.getsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY) and 1)
        server.close()


if __name__ == "__main__":
    if sys.argv[1] == "idle":
        idle(sys.argv[2], int(sys.argv[3]))
    else:
        nodelay(int(sys.argv[2]))
