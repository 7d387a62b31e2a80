"""Bounded cost per request: body size, the memory all bodies being read share,
connections served at once, and requests whose client has gone."""
import base64
import json
import resource
import socket
import sqlite3
import threading
import time

import pytest

import log_lines
from conftest import FIXTURES, ORT_LIBRARY, ROOT, wait_served
from raw_http import RawConnection, request_bytes

GiB = 1 << 30
MiB = 1 << 20
MAX_BODY = GiB
MAX_CONNECTIONS = 1024


def args(tmp_path, model="/nonexistent/model.onnx", cache_options=""):
    return ["-model", str(model), "-lib", ORT_LIBRARY,
            "-cache", str(tmp_path / "scores.db") + cache_options]


@pytest.fixture
def service(start_service, tmp_path):
    return start_service(args(tmp_path))


def declared(length, path="/score", expect=False):
    """The header of a request that declares a body of `length` bytes."""
    headers = [("Content-Length", length)] + ([("Expect", "100-continue")] if expect else [])
    return request_bytes("POST", path, headers=headers)


def assert_refused(conn, status):
    got, headers, body = conn.read_response()
    assert (got, headers["connection"]) == (status, "close")
    assert body.startswith(str(status).encode())
    assert conn.is_closed_by_peer()


@pytest.mark.parametrize("path", ["/score", "/health"])
def test_declared_body_over_1_GiB_is_refused_before_it_is_read(service, path):
    conn = RawConnection(service.port)
    conn.send(declared(MAX_BODY + 1, path))  # no byte of the body follows
    assert_refused(conn, 413)
    assert service.request("GET", "/health")[::2] == (200, b"ok")


def test_declared_body_of_1_GiB_is_taken(service):
    conn = RawConnection(service.port)
    conn.send(declared(MAX_BODY, expect=True))
    assert conn.read_response()[0] == 100
    conn.close()


@pytest.mark.parametrize("path", ["/score", "/health"])
def test_chunked_body_is_refused_once_past_1_GiB(service, path):
    # Chunks of 1 MiB are streamed for as long as the service takes them: it must
    # take 1 GiB, then refuse the next chunk without reading it.
    conn = RawConnection(service.port)
    conn.send(request_bytes("POST", path, headers=[("Transfer-Encoding", "chunked")]))
    chunk = b"%x\r\n%s\r\n" % (MiB, b"a" * MiB)
    sent = 0
    stop = threading.Event()

    def stream():
        nonlocal sent
        try:
            while not stop.is_set():
                conn.sock.sendall(chunk)
                sent += 1
        except OSError:
            pass

    sender = threading.Thread(target=stream)
    sender.start()
    try:
        status, headers, body = conn.read_response()
    finally:
        stop.set()
        sender.join(30)
    assert (status, headers["connection"]) == (413, "close")
    assert body == b"413 Payload Too Large: a request body may hold at most 1 GiB\n"
    assert sent >= MAX_BODY // MiB
    assert service.request("GET", "/health")[::2] == (200, b"ok")


def test_chunk_that_would_pass_1_GiB_is_refused_before_its_bytes(service):
    # The sizes add up: a first chunk of 1 MiB and a second declaring the rest of
    # the limit and one byte more, none of whose bytes are sent.
    conn = RawConnection(service.port)
    conn.send(request_bytes("POST", "/score", headers=[("Transfer-Encoding", "chunked")]) +
              b"%x\r\n%s\r\n" % (MiB, b"a" * MiB) + b"%x\r\n" % (MAX_BODY - MiB + 1))
    assert_refused(conn, 413)


def wait_for_continue(port, length, timeout=30):
    """A connection whose declared body the service has agreed to read; retried
    while other bodies still hold the budget."""
    deadline = time.monotonic() + timeout
    while True:
        conn = RawConnection(port)
        conn.send(declared(length, expect=True))
        status = conn.read_response()[0]
        if status == 100:
            return conn
        conn.close()
        assert status == 503 and time.monotonic() < deadline


def send_filler(conn, size):
    """Sends `size` bytes of a body that never becomes a readable request."""
    block = b"[" * (16 * MiB)
    while size > 0:
        conn.send(block[:size])
        size -= len(block)


def test_bodies_being_read_share_2_GiB(service):
    # Two bodies of 900 MiB have all but their last byte sent; a third would take
    # the bodies being read past 2 GiB. (The bytes still on their way are at most
    # the socket buffers, a few MiB.)
    slow = [wait_for_continue(service.port, 900 * MiB) for _ in range(2)]
    for conn in slow:
        send_filler(conn, 900 * MiB - 1)
    third = RawConnection(service.port)
    third.send(declared(900 * MiB) + b'{"photos":[')
    assert_refused(third, 503)
    # A chunked body takes its part chunk by chunk.
    chunked = RawConnection(service.port)
    chunked.send(request_bytes("POST", "/score", headers=[("Transfer-Encoding", "chunked")]) +
                 b"%x\r\n" % (300 * MiB))
    assert_refused(chunked, 503)
    # Small requests still pass beside them.
    assert service.request("POST", "/score", body=b"{}")[0] == 200
    # Once a slow client gives up, its part comes back.
    slow.pop().close()
    slow.append(wait_for_continue(service.port, 900 * MiB))
    for conn in slow:
        conn.close()


@pytest.mark.parametrize("expect", [False, True], ids=["declared", "declared_with_100_continue"])
def test_stalled_bodies_of_1_GiB_do_not_block_a_third_client(service, expect):
    # Two peers declare the largest body and send none of it: they hold nothing of
    # the budget, and a third client's request is served beside them.
    stalled = []
    for _ in range(2):
        conn = RawConnection(service.port)
        conn.send(declared(MAX_BODY, expect=expect))
        if expect:
            assert conn.read_response()[0] == 100
        stalled.append(conn)
    jpeg = base64.b64encode((ROOT / "tests" / "reference" / "gray_333x517.jpg").read_bytes())
    body = json.dumps({"photos": [{"id": "p", "jpeg_b64": jpeg.decode(), "file_mtime": 1}]})
    status, _, reply = service.request("POST", "/score", body=body.encode())
    assert status == 200
    assert [r["id"] for r in json.loads(reply)["results"]] == ["p"]
    # So is a third body of the largest size.
    third = RawConnection(service.port)
    third.send(declared(MAX_BODY, expect=True))
    assert third.read_response()[0] == 100
    third.close()
    for conn in stalled:
        conn.close()


def test_connections_past_1024_are_closed_at_once(service):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    needed = MAX_CONNECTIONS + 200
    if hard != resource.RLIM_INFINITY and hard < needed:
        pytest.skip(f"needs {needed} open files, the hard limit is {hard}")
    resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, needed), hard))
    service_limits = resource.prlimit(service.proc.pid, resource.RLIMIT_NOFILE)
    resource.prlimit(service.proc.pid, resource.RLIMIT_NOFILE, (max(soft, needed), hard))
    idle = []
    try:
        idle = [RawConnection(service.port) for _ in range(MAX_CONNECTIONS)]
        beyond = socket.create_connection(("127.0.0.1", service.port), timeout=30)
        try:
            assert beyond.recv(1) == b""
        except ConnectionResetError:
            pass
        beyond.close()
        line = service.wait_log("http: connection refused: ")
        assert line == "http: connection refused: already serving 1024 connections"
        # The connections held are served.
        conn = idle.pop()
        conn.send(request_bytes("GET", "/health"))
        assert conn.read_response()[::2] == (200, b"ok")
        conn.close()
        # Once one is closed, a new connection is served again.
        wait_served(service)
    finally:
        for conn in idle:
            conn.close()
        resource.prlimit(service.proc.pid, resource.RLIMIT_NOFILE, service_limits)
        resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard))


def stored_rows(db_path):
    with sqlite3.connect(db_path) as db:
        return db.execute("SELECT count(*) FROM scores").fetchone()[0]


def test_request_stops_once_its_client_has_gone(start_service, tmp_path):
    # Each photo takes the slow model tens of milliseconds: the request would run
    # for many seconds, but its client leaves once the first score is stored. The
    # busy timeout keeps this test's reads of the cache from failing a store.
    service = start_service(args(tmp_path, FIXTURES / "models" / "slow.onnx",
                                 "?_pragma=busy_timeout(10000)"))
    photos = 400
    jpeg = base64.b64encode((ROOT / "tests" / "reference" / "gray_333x517.jpg").read_bytes())
    body = json.dumps({"photos": [{"id": f"p{i}", "jpeg_b64": jpeg.decode(), "file_mtime": 1}
                                  for i in range(photos)]}).encode()
    conn = RawConnection(service.port)
    conn.send(request_bytes("POST", "/score", body=body))
    db_path = tmp_path / "scores.db"
    deadline = time.monotonic() + 60
    while stored_rows(db_path) == 0:
        assert time.monotonic() < deadline, service.log()
        time.sleep(0.01)
    conn.close()
    line = service.wait_log(log_lines.SCORE_REQUEST_ABANDONED)
    scored = int(line.split("after scoring ", 1)[1].split(" ", 1)[0])
    assert line == log_lines.score_request_abandoned(scored, photos)
    assert 0 < scored < photos
    # What was scored stays stored; nothing more is scored or stored.
    assert stored_rows(db_path) == scored
    time.sleep(0.5)
    assert stored_rows(db_path) == scored
    assert service.request("GET", "/health")[::2] == (200, b"ok")
