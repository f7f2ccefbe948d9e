#!/usr/bin/env python3
"""The development API under careless and hostile clients, measured from the client namespace.

Run by devapi_bench.sh, which brings a stack of its own up. Every figure is one
"name: value" line:
  latency   /healthz on one kept-alive connection and on fresh connections (median of 50)
  idle      /healthz while 8 connections sit idle without a TLS handshake
  chunked   a 100 MB chunked request body: the answer and the instance's peak memory
  guessing  e-mail code guesses an attacker can keep up against one address (new codes on
            demand), and the expected time to take the account at that rate
  nested    an object holding 100,000 nested arrays (200 KB) without a sign-in: the answer and
            whether the instance still answers afterwards
"""

import argparse
import http.client
import random
import socket
import ssl
import statistics
import time

HOST = "10.77.0.1"
PORT = 8443


def outcome(connection, send):
    """(status or the error's name, the response or None) of the request `send` makes."""
    try:
        send()
    except (OSError, http.client.HTTPException) as error:
        if connection.sock is None:
            return type(error).__name__, None
        # Still connected: the instance may answer before it has read everything.
    try:
        response = connection.getresponse()
        response.read()
        return response.status, response
    except (OSError, http.client.HTTPException) as error:
        return type(error).__name__, None


class Api:
    def __init__(self, ca, pid_file):
        self.context = ssl.create_default_context(cafile=ca)
        self.pid_file = pid_file

    def connection(self, timeout=30):
        return http.client.HTTPSConnection(HOST, PORT, context=self.context, timeout=timeout)

    def call(self, method, path, body=None, connection=None, timeout=30):
        """(status or the error's name, seconds, the response or None) of one request."""
        own = connection is None
        connection = connection or self.connection(timeout)
        started = time.monotonic()
        headers = {"Content-Type": "application/json"} if body is not None else {}
        status, response = outcome(connection, lambda: connection.request(method, path, body=body, headers=headers))
        took = time.monotonic() - started
        if own:
            connection.close()
        return status, took, response

    def pid(self):
        with open(self.pid_file) as record:
            return int(record.read().split()[0])

    def peak_memory_mib(self):
        try:
            with open(f"/proc/{self.pid()}/status") as status:
                for line in status:
                    if line.startswith("VmHWM:"):
                        return int(line.split()[1]) / 1024
        except OSError:
            pass
        return float("nan")


def bench_latency(api):
    kept = api.connection()
    kept_times = [api.call("GET", "/healthz", connection=kept)[1] for _ in range(50)]
    kept.close()
    fresh_times = [api.call("GET", "/healthz")[1] for _ in range(50)]
    print(f"latency: /healthz median {statistics.median(kept_times) * 1000:.1f} ms on one kept-alive connection, "
          f"{statistics.median(fresh_times) * 1000:.1f} ms on fresh connections")


def bench_idle(api):
    idle = [socket.create_connection((HOST, PORT), timeout=30) for _ in range(8)]
    time.sleep(0.2)
    status, took, _ = api.call("GET", "/healthz", timeout=60)
    print(f"idle: /healthz with 8 idle connections open: {status} after {took:.3f} s")
    for connection in idle:
        connection.close()


def bench_chunked(api):
    block = b" " * (1 << 20)
    sent = 0

    def body():
        nonlocal sent
        yield b'{"email": "x@example.com", "pad": "'
        for _ in range(100):
            sent += len(block)
            yield block
        yield b'"}'

    connection = api.connection(timeout=120)
    started = time.monotonic()
    status, _ = outcome(connection, lambda: connection.request(
        "POST", "/api/v1/auth/login", body=body(), encode_chunked=True,
        headers={"Content-Type": "application/json", "Transfer-Encoding": "chunked"}))
    took = time.monotonic() - started
    connection.close()
    print(f"chunked: 100 MB chunked body: {status} after {took:.2f} s, {sent >> 20} MB sent, "
          f"instance peak memory {api.peak_memory_mib():.1f} MiB")


def bench_guessing(api, seconds):
    """Guesses as fast as the instance judges them; a refusal's Retry-After tells when the
    next judged guess could come, which gives the rate an attacker can keep up."""
    email = "target@example.com"
    start = b'{"method": "email_code", "email": "%s"}' % email.encode()
    connection = api.connection()
    guesses, retry_after = 0, 0
    started = time.monotonic()
    while time.monotonic() - started < seconds and not retry_after:
        api.call("POST", "/api/v1/auth/challenge/start", start, connection)
        for _ in range(5):
            code = "%04d" % random.randrange(10000)
            body = b'{"method": "email_code", "email": "%s", "code": "%s"}' % (email.encode(), code.encode())
            status, _, response = api.call("POST", "/api/v1/auth/challenge/verify", body, connection)
            if status == 429:
                retry_after = int(response.getheader("Retry-After", "0"))
                break
            guesses += 1
    elapsed = time.monotonic() - started
    connection.close()
    per_hour = guesses * 3600 / (elapsed + retry_after)
    print(f"guessing: {guesses} code guesses judged in {elapsed:.1f} s"
          + (f", then refused with Retry-After {retry_after} s" if retry_after else "")
          + f": {per_hour:.0f} per hour kept up; half the code space (the expected time to take the account) "
          f"takes {5000 / per_hour * 60:.1f} minutes")


def bench_nested(api):
    body = b'{"email": ' + b"[" * 100000 + b"]" * 100000 + b"}"
    status, took, _ = api.call("POST", "/api/v1/auth/login", body)
    time.sleep(0.5)
    after = api.call("GET", "/healthz", timeout=5)[0]
    print(f"nested: an object holding 100,000 nested arrays: {status} after {took:.3f} s; /healthz afterwards: {after}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ca", required=True)
    parser.add_argument("--pid-file", required=True)
    parser.add_argument("--guess-seconds", type=int, default=20)
    args = parser.parse_args()
    api = Api(args.ca, args.pid_file)
    bench_latency(api)
    bench_idle(api)
    bench_chunked(api)
    bench_guessing(api, args.guess_seconds)
    bench_nested(api)  # last: before the fix it ends the instance


if __name__ == "__main__":
    main()
