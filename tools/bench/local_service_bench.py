#!/usr/bin/env python3
"""Local attacks on VantrelService, measured from an ordinary client's side.

Run by local_service_bench.sh inside a throwaway network namespace, so the service's fixed
port never meets another copy. Every figure is printed as one "name: value" line:
  log_link      lines the service appends through a link put in place of backend.log
  token_fifo    how /status and /ping fare while the token file is a FIFO
  token_zero    /status and the service's peak memory while the token file links to /dev/zero
  silent        /ping latency while 50 silent connections are open
  reopen        /ping and /disconnect while four clients re-open silent connections in a loop
  refusals      backend.log growth from 10,000 requests with a wrong token
"""

import argparse
import os
import socket
import statistics
import subprocess
import threading
import time

PORT = 48737
TOKEN = "bench-token-0123456789-abcdefghijklmnop"
TASK_SCRIPT = "#!/bin/sh\nexit 0\n"


def exchange(raw, timeout):
    """One request on a fresh connection: (reply bytes or None, seconds)."""
    started = time.monotonic()
    try:
        with socket.create_connection(("127.0.0.1", PORT), timeout=timeout) as connection:
            connection.settimeout(timeout)
            connection.sendall(raw)
            reply = b""
            while True:
                chunk = connection.recv(4096)
                if not chunk:
                    break
                reply += chunk
    except OSError:
        reply = None
    return (reply or None), time.monotonic() - started


def request(method, path, token=None, timeout=5.0):
    head = f"{method} {path} HTTP/1.1\r\nHost: 127.0.0.1\r\n"
    if token is not None:
        head += f"X-Vantrel-Local-Token: {token}\r\n"
    return exchange((head + "\r\n").encode(), timeout)


def status_line(reply):
    return reply.split(b"\r\n", 1)[0].decode() if reply else "no reply"


class Service:
    def __init__(self, binary, drive):
        self.binary = binary
        self.drive = drive
        self.corlix = os.path.join(drive, "ProgramData", "Corlix")
        self.log = os.path.join(self.corlix, "backend.log")
        self.token = os.path.join(self.corlix, "service_token")
        self.script = os.path.join(drive, "task.sh")
        os.makedirs(self.corlix, exist_ok=True)
        with open(self.script, "w") as script:
            script.write(TASK_SCRIPT)
        os.chmod(self.script, 0o755)
        self.process = None

    def write_token(self):
        if os.path.lexists(self.token):
            os.remove(self.token)
        with open(self.token, "w") as token:
            token.write(TOKEN)

    def start(self):
        self.write_token()
        mark = os.path.getsize(self.log) if os.path.isfile(self.log) else 0
        env = dict(os.environ, VANTREL_DRIVE_C=self.drive)
        self.process = subprocess.Popen([self.binary, "--task-script", self.script], env=env)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if os.path.isfile(self.log):
                with open(self.log, "rb") as log:
                    log.seek(mark)
                    if b"listening on 127.0.0.1:48737" in log.read():
                        return
            time.sleep(0.02)
        raise RuntimeError("service did not start")

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()

    def peak_memory_kib(self):
        with open(f"/proc/{self.process.pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return -1

    def log_size(self):
        return os.path.getsize(self.log) if os.path.isfile(self.log) else 0


def bench_log_link(service):
    target = os.path.join(service.drive, "root-owned.txt")
    with open(target, "w") as file:
        file.write("original\n")
    os.remove(service.log)
    os.symlink(target, service.log)
    for _ in range(20):
        request("POST", "/connect", TOKEN, timeout=10)
    grown = os.path.getsize(target) - len("original\n")
    os.remove(service.log)
    print(f"log_link: 20 connects appended {grown} bytes to the file the link names")


def bench_token_fifo(service):
    os.remove(service.token)
    os.mkfifo(service.token)
    reply, took = request("GET", "/status", TOKEN, timeout=5)
    print(f"token_fifo: /status {status_line(reply)} after {took:.3f} s")
    reply, took = request("GET", "/ping", timeout=5)
    print(f"token_fifo: /ping {status_line(reply)} after {took:.3f} s")
    # Releases a service stuck opening the FIFO for reading.
    try:
        os.close(os.open(service.token, os.O_WRONLY | os.O_NONBLOCK))
    except OSError:
        pass


def bench_token_zero(service):
    os.remove(service.token)
    os.symlink("/dev/zero", service.token)
    reply, took = request("GET", "/status", TOKEN, timeout=120)
    print(f"token_zero: /status {status_line(reply)} after {took:.3f} s, "
          f"service peak memory {service.peak_memory_kib() / 1024:.1f} MiB")


def silent_connection():
    connection = socket.create_connection(("127.0.0.1", PORT), timeout=5)
    return connection


def bench_silent(service):
    silent = [silent_connection() for _ in range(50)]
    time.sleep(0.05)
    reply, took = request("GET", "/ping", timeout=120)
    print(f"silent: /ping with 50 silent connections open: {status_line(reply)} after {took:.3f} s")
    for connection in silent:
        connection.close()


def reopen_silently(stop):
    while not stop.is_set():
        try:
            with socket.create_connection(("127.0.0.1", PORT), timeout=5) as connection:
                connection.settimeout(5)
                connection.recv(1)  # until the service gives up on it
        except OSError:
            pass


def bench_reopen(service):
    stop = threading.Event()
    attackers = [threading.Thread(target=reopen_silently, args=(stop,)) for _ in range(4)]
    for attacker in attackers:
        attacker.start()
    time.sleep(0.5)
    times, failures = [], 0
    for _ in range(20):
        reply, took = request("GET", "/ping", timeout=2)  # the app's ping time-out
        if reply is None:
            failures += 1
        else:
            times.append(took)
        time.sleep(0.1)
    reply, took = request("POST", "/disconnect", TOKEN, timeout=130)
    stop.set()
    for attacker in attackers:
        attacker.join()
    median = f"{statistics.median(times) * 1000:.1f} ms" if times else "n/a"
    slowest = f"{max(times) * 1000:.1f} ms" if times else "n/a"
    print(f"reopen: 20 pings (2 s time-out) beside 4 re-opening silent clients: {failures} failed, "
          f"median {median}, slowest {slowest}")
    print(f"reopen: /disconnect {status_line(reply)} after {took:.3f} s")


def bench_refusals(service):
    before = service.log_size()
    started = time.monotonic()
    for _ in range(10000):
        request("GET", "/status", "wrong-token", timeout=5)
    took = time.monotonic() - started
    print(f"refusals: 10000 requests with a wrong token in {took:.2f} s grew backend.log by "
          f"{service.log_size() - before} bytes")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--service", required=True)
    parser.add_argument("--drive", required=True)
    args = parser.parse_args()
    service = Service(args.service, args.drive)
    for bench in (bench_log_link, bench_token_fifo, bench_token_zero, bench_silent, bench_reopen, bench_refusals):
        service.start()
        try:
            bench(service)
        finally:
            service.stop()


if __name__ == "__main__":
    main()
