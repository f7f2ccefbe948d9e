#!/usr/bin/env python3
"""A local service that records one request and answers it: listens on 127.0.0.1:PORT,
accepts one connection, reads the request head and a body of Content-Length bytes, writes
them to OUT and answers 200 with {"ok":true}. OUT.ready marks listening. Gives up after 60 s.
Usage: request_recorder.py PORT OUT"""
import socket
import sys

REPLY = b'HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\nConnection: close\r\n\r\n{"ok":true}'


def read_request(connection):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = connection.recv(4096)
        if not chunk:
            return data
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
    while len(body) < length:
        chunk = connection.recv(4096)
        if not chunk:
            break
        body += chunk
    return head + b"\r\n\r\n" + body


def main():
    port, out = int(sys.argv[1]), sys.argv[2]
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.settimeout(60)
    server.bind(("127.0.0.1", port))
    server.listen(1)
    open(out + ".ready", "w").close()
    connection, _ = server.accept()
    connection.settimeout(60)
    request = read_request(connection)
    connection.sendall(REPLY)
    connection.close()
    with open(out, "wb") as result:
        result.write(request)


if __name__ == "__main__":
    main()
