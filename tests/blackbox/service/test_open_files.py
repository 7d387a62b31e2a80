"""Running short of open files: the service raises its soft limit to the hard one,
serves no more connections than the limit leaves room for, and neither its accept
loop nor its cache fails when descriptors run out."""
import base64
import concurrent.futures
import os
import resource
import socket
import sqlite3
import time

import log_lines
from conftest import FIXTURES, ORT_LIBRARY, wait_served
from raw_http import RawConnection, request_bytes

MODEL = FIXTURES / "models" / "first10.onnx"
PHOTO = base64.b64encode((FIXTURES / "jpegs" / "small_420.jpg").read_bytes()).decode()
# What the service keeps for the rest of the process, and takes per connection.
RESERVED = 64
PER_CONNECTION = 3


def args(tmp_path):
    return ["-model", str(MODEL), "-lib", ORT_LIBRARY, "-cache", str(tmp_path / "scores.db")]


def open_files(pid):
    return resource.prlimit(pid, resource.RLIMIT_NOFILE)


def closed_at_once(sock):
    """Whether the service closed `sock` without a byte: EOF or a reset, not a wait."""
    try:
        return sock.recv(1) == b""
    except ConnectionResetError:
        return True


def store(conn, pid):
    """Scores one photo over `conn`, a held connection; its (status, body)."""
    body = ('{"photos":[{"id":"%s","jpeg_b64":"%s","file_mtime":1}]}' % (pid, PHOTO)).encode()
    conn.send(request_bytes("POST", "/score", body=body))
    return conn.read_response()[::2]


def test_soft_limit_is_raised_to_the_hard_limit(start_service, tmp_path):
    hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
    service = start_service(args(tmp_path), prefix=["prlimit", f"--nofile=256:{hard}"])
    assert open_files(service.proc.pid) == (hard, hard)
    # The cap follows the raised limit, not the one the service was started with.
    cap = min(1024, (hard - RESERVED) // PER_CONNECTION)
    capped = [m for m in service.log() if m.startswith("http: serving at most")]
    assert capped == ([] if cap == 1024 else [
        f"http: serving at most {cap} connections at once: the limit of open files is {hard}"])


def test_low_limit_of_open_files_lowers_the_cap_and_leaves_the_cache_working(
        start_service, tmp_path):
    service = start_service(args(tmp_path), prefix=["prlimit", "--nofile=256:256"])
    cap = (256 - RESERVED) // PER_CONNECTION
    assert service.wait_log("http: serving at most ") == (
        f"http: serving at most {cap} connections at once: the limit of open files is 256")
    held, beyond = [], []
    try:
        held = [RawConnection(service.port) for _ in range(cap)]
        # Many more than the limit of open files: each is closed as soon as it is taken.
        beyond = [socket.create_connection(("127.0.0.1", service.port), timeout=30)
                  for _ in range(300)]
        assert all(closed_at_once(sock) for sock in beyond)
        assert service.wait_log("http: connection refused: ") == (
            f"http: connection refused: already serving {cap} connections")
        # Every held connection is served, and stores its photo, all at once.
        with concurrent.futures.ThreadPoolExecutor(16) as pool:
            replies = list(pool.map(store, held, [f"p{i}" for i in range(cap)]))
        assert all(status == 200 and b'"cached":false' in body for status, body in replies)
        assert not [m for m in service.log() if "cache" in m and "failed" in m]
        with sqlite3.connect(tmp_path / "scores.db") as db:
            assert db.execute("SELECT count(*) FROM scores").fetchone()[0] == cap
        for conn in held:
            conn.send(request_bytes("GET", "/health"))
            assert conn.read_response()[::2] == (200, b"ok")
    finally:
        for conn in held:
            conn.close()
        for sock in beyond:
            sock.close()
    # Once they are gone, new connections are served.
    wait_served(service)


def descriptors(pid):
    return sorted(int(name) for name in os.listdir(f"/proc/{pid}/fd"))


def fill_descriptor_gaps(service):
    """Holds connections until the service's descriptors are numbered from 0 up
    without a gap; returns them. A connection takes the lowest free number."""
    held = []
    while True:
        taken = descriptors(service.proc.pid)
        if len(taken) == taken[-1] + 1:
            return held
        held.append(RawConnection(service.port))
        deadline = time.monotonic() + 30
        while len(descriptors(service.proc.pid)) == len(taken):
            assert time.monotonic() < deadline
            time.sleep(0.01)


def test_connection_waiting_without_a_descriptor_is_closed_not_left_hanging(
        start_service, tmp_path):
    service = start_service(args(tmp_path))
    # The model's worker opens files while it loads the model.
    service.wait_log(log_lines.MODEL_LINE)
    pid = service.proc.pid
    limits = open_files(pid)
    held = fill_descriptor_gaps(service)
    try:
        # Not one descriptor more. The accept already waiting holds the number it
        # will give: the first connection may still take it; accepting fails after.
        resource.prlimit(pid, resource.RLIMIT_NOFILE, (len(descriptors(pid)), limits[1]))
        held.append(RawConnection(service.port))
        accept_error = service.wait_log("http: Accept error: ")
        assert accept_error == (f"http: Accept error: accept tcp 127.0.0.1:{service.port}: "
                                "accept4: too many open files; retrying in 5ms")
        for _ in range(3):
            with socket.create_connection(("127.0.0.1", service.port), timeout=30) as sock:
                assert closed_at_once(sock)
        service.wait_log("http: connection refused: no file descriptor is free")
    finally:
        resource.prlimit(pid, resource.RLIMIT_NOFILE, limits)
        for conn in held:
            conn.close()
    # The accept loop goes on once descriptors are free again.
    assert service.request("GET", "/health")[::2] == (200, b"ok")
