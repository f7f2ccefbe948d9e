#!/usr/bin/env python3
"""Development relay: forwards TCP connections to a backend that the Windows side cannot
reach directly but the Linux environment can.

Usage: corlix_wsl_backend_relay.py <remote host> <remote port> <listen port>
"""
import socket
import sys
import threading

CHUNK = 65536
UPSTREAM_TIMEOUT = 10


def close_quietly(sock):
    if sock is None:
        return
    try:
        sock.close()
    except Exception:
        pass


def copy(source, destination):
    try:
        while True:
            data = source.recv(CHUNK)
            if not data:
                break
            destination.sendall(data)
    except Exception:
        pass
    # End of stream or failure: tell the other side we are done, then let go of it.
    try:
        destination.shutdown(socket.SHUT_WR)
    except Exception:
        pass
    close_quietly(destination)


def serve(client, remote_host, remote_port):
    upstream = None
    try:
        # The time-out stays on the socket, so it also bounds every later read and write.
        upstream = socket.create_connection((remote_host, remote_port), timeout=UPSTREAM_TIMEOUT)
    except Exception:
        close_quietly(client)
        close_quietly(upstream)
        return
    try:
        threading.Thread(target=copy, args=(upstream, client), daemon=True).start()
        copy(client, upstream)
    except Exception:
        close_quietly(client)
        close_quietly(upstream)


def main():
    try:
        remote_host = sys.argv[1]
        remote_port = int(sys.argv[2])
        listen_port = int(sys.argv[3])
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("0.0.0.0", listen_port))
        listener.listen(128)
    except Exception:
        sys.exit(1)
    while True:
        try:
            client, _ = listener.accept()
            threading.Thread(target=serve, args=(client, remote_host, remote_port), daemon=True).start()
        except Exception:
            pass


if __name__ == "__main__":
    main()
