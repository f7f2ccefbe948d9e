#!/usr/bin/env python3
"""A local service that takes a request and never answers: listens on 127.0.0.1:PORT,
accepts one connection, reads until the peer closes it, and writes the request and how
long the peer kept the connection open (milliseconds) to OUT. OUT.ready marks listening,
OUT.accepted the accepted connection. Usage: silent_listener.py PORT OUT"""
import socket
import sys
import time


def touch(path):
    open(path, "w").close()


def main():
    port, out = int(sys.argv[1]), sys.argv[2]
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", port))
    server.listen(1)
    touch(out + ".ready")
    connection, _ = server.accept()
    accepted = time.monotonic()
    touch(out + ".accepted")
    request = b""
    while True:
        data = connection.recv(4096)
        if not data:
            break
        request += data
    with open(out, "w") as result:
        result.write("%d\n%s" % ((time.monotonic() - accepted) * 1000, request.decode("latin-1")))


if __name__ == "__main__":
    main()
