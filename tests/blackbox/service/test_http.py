"""The HTTP surface of the real binary: routes, redirects, 404s, HEAD, header
limits, 100-continue, chunked bodies, persistent connections and shutdown."""
import json
import os
import resource
import socket
import struct
import threading

import pytest

from conftest import ORT_LIBRARY
from raw_http import RawConnection, request_bytes

ERROR_HEADERS = {"Content-Type": "text/plain; charset=utf-8", "X-Content-Type-Options": "nosniff"}
EMPTY_RESULTS = b'{"results":[]}\n'


@pytest.fixture
def service(start_service, tmp_path):
    return start_service(["-model", "/nonexistent/model.onnx", "-lib", ORT_LIBRARY,
                          "-cache", str(tmp_path / "scores.db")])


@pytest.mark.parametrize("method", ["GET", "POST", "PUT", "DELETE", "PATCH", "OPTIONS", "BREW"])
def test_health_answers_every_method(service, method):
    status, headers, body = service.request(method, "/health", body=b"ignored")
    assert (status, headers["Content-Type"], body) == (200, "text/plain", b"ok")


def test_percent_encoded_path_names_the_route(service):
    assert service.request("GET", "/%68ealth")[::2] == (200, b"ok")


@pytest.mark.parametrize("path", [
    "/health/", "/Health", "/HEALTH", "/", "/healthz", "/score/", "/health%2F", "/index.html"])
def test_other_paths_are_not_found(service, path):
    status, headers, body = service.request("GET", path)
    assert (status, body) == (404, b"404 page not found\n")
    assert {name: headers[name] for name in ERROR_HEADERS} == ERROR_HEADERS


@pytest.mark.parametrize("method, path, location", [
    ("GET", "//health", "/health"),
    ("POST", "/./score?b=2&a=1", "/score?b=2&a=1"),
    ("GET", "/health/.", "/health"),
    ("POST", "/x/../shutdown", "/shutdown"),
    ("GET", "/a//b/../c/", "/a/c/"),
    ("GET", "/%2e%2e/health", "/health"),
])
def test_unclean_paths_are_redirected_not_served(service, method, path, location):
    status, headers, _ = service.request(method, path)
    assert (status, headers["Location"]) == (307, location)
    # The redirect to "/shutdown" did not end the process.
    assert service.request("GET", "/health")[0] == 200


def test_head_gives_the_headers_without_a_body(service):
    conn = RawConnection(service.port)
    conn.send(request_bytes("HEAD", "/health") + request_bytes("GET", "/health"))
    head_status, head_headers, _ = conn.read_response(head_only=True)
    get_status, get_headers, body = conn.read_response()
    assert (head_status, get_status, body) == (200, 200, b"ok")
    for name in ("content-type", "content-length"):
        assert head_headers[name] == get_headers[name]
    conn.close()


def test_one_connection_serves_many_requests(service):
    conn = RawConnection(service.port)
    requests = [
        (request_bytes("POST", "/health", body=b"x" * 100_000), 200, b"ok"),
        (request_bytes("GET", "/missing"), 404, b"404 page not found\n"),
        (request_bytes("POST", "/score", body=b"{}"), 200, EMPTY_RESULTS),
        (request_bytes("POST", "/score", body=b"[]"), 400, b"bad request\n"),
        (request_bytes("GET", "//health"), 307, None),
        (request_bytes("GET", "/health"), 200, b"ok"),
    ]
    for raw, want_status, want_body in requests:
        conn.send(raw)
        status, _, body = conn.read_response()
        assert status == want_status
        if want_body is not None:
            assert body == want_body
    conn.close()


def test_http10_closes_unless_asked_to_keep_alive(service):
    kept = RawConnection(service.port)
    kept.send(request_bytes("GET", "/health", headers=[("Connection", "keep-alive")],
                            version="HTTP/1.0"))
    status, headers, body = kept.read_response()
    assert (status, headers.get("connection"), body) == (200, "keep-alive", b"ok")
    kept.send(request_bytes("GET", "/health", version="HTTP/1.0"))
    assert kept.read_response()[::2] == (200, b"ok")
    assert kept.is_closed_by_peer()


def test_connection_close_is_honoured(service):
    conn = RawConnection(service.port)
    conn.send(request_bytes("GET", "/health", headers=[("Connection", "close")]))
    status, headers, _ = conn.read_response()
    assert (status, headers["connection"]) == (200, "close")
    assert conn.is_closed_by_peer()


@pytest.mark.parametrize("header_size, want", [(1_040_000, 200), (1_060_000, 431)])
def test_header_block_limit(service, header_size, want):
    conn = RawConnection(service.port)
    conn.send(request_bytes("GET", "/health", headers=[("X-Filler", "a" * header_size)]))
    status, _, _ = conn.read_response()
    assert status == want
    if want == 431:
        assert conn.is_closed_by_peer()
    conn.close()


HEADER_LIMIT = (1 << 20) + 4096


def request_with_header_of(size):
    """A GET of /health whose request line and header block, with every line end and
    the empty line that ends it, hold exactly `size` bytes, in lines of about a
    kilobyte as many cookies would make them."""
    lines = [b"GET /health HTTP/1.1", b"Host: 127.0.0.1"]
    used = sum(len(line) + 2 for line in lines) + 2
    while size - used > 2000:
        lines.append(b"X-Filler-%d: " % len(lines) + b"a" * 1000)
        used += len(lines[-1]) + 2
    lines.append(b"X-Last: " + b"b" * (size - used - len(b"X-Last: ") - 2))
    request = b"\r\n".join(lines) + b"\r\n\r\n"
    assert len(request) == size
    return request


@pytest.mark.parametrize("size, want", [(HEADER_LIMIT, 200), (HEADER_LIMIT + 1, 431)])
def test_header_limit_counts_every_line(service, size, want):
    conn = RawConnection(service.port)
    conn.send(request_with_header_of(size))
    status, _, body = conn.read_response()
    assert status == want
    if want == 431:
        assert body == b"431 Request Header Fields Too Large\n"
        assert conn.is_closed_by_peer()
    conn.close()


def test_expect_continue_is_answered_before_the_body_is_sent(service):
    body = json.dumps({"photos": [{"id": "p", "jpeg_b64": "a b"}]}).encode()
    conn = RawConnection(service.port)
    conn.send(request_bytes("POST", "/score", headers=[
        ("Expect", "100-continue"), ("Content-Length", len(body))]))
    # The service must speak first: no body is sent until the interim reply came.
    assert conn.read_response()[0] == 100
    conn.send(body)
    status, _, reply = conn.read_response()
    assert (status, json.loads(reply)) == (
        200, {"results": [{"id": "p", "score": 0, "cached": False}]})
    conn.close()


def test_chunked_request_body(service):
    body = json.dumps({"photos": [{"id": "a", "jpeg_b64": "", "file_mtime": 1},
                                  {"id": "b", "jpeg_b64": "!"}]}).encode()
    chunks = b"".join(b"%x;ext=1\r\n%s\r\n" % (len(piece), piece)
                      for piece in (body[:7], body[7:30], body[30:]))
    conn = RawConnection(service.port)
    conn.send(request_bytes("POST", "/score", headers=[("Transfer-Encoding", "chunked")]) +
              chunks + b"0\r\nX-Trailer: t\r\n\r\n")
    status, _, reply = conn.read_response()
    assert status == 200
    assert [r["id"] for r in json.loads(reply)["results"]] == ["a", "b"]
    # The connection is still in step for the next request.
    conn.send(request_bytes("GET", "/health"))
    assert conn.read_response()[::2] == (200, b"ok")
    conn.close()


def test_malformed_request_gets_400_and_the_connection_closes(service):
    conn = RawConnection(service.port)
    conn.send(b"THIS IS NOT HTTP\r\n\r\n")
    assert conn.read_response()[0] == 400
    assert conn.is_closed_by_peer()


def test_idle_connection_does_not_hold_up_others(service):
    idle = RawConnection(service.port)
    idle.send(b"POST /score HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{")
    assert service.request("GET", "/health")[::2] == (200, b"ok")
    idle.close()


@pytest.mark.parametrize("method", ["GET", "POST", "DELETE"])
def test_shutdown_replies_then_exits_with_status_0(service, method):
    others = RawConnection(service.port)  # another connection in progress is cut off
    status, headers, body = service.request(method, "/shutdown", body=b"whatever")
    assert (status, headers["Content-Length"], body) == (200, "0", b"")
    assert service.wait_exit() == 0
    assert others.is_closed_by_peer()
    assert not any("shutdown" in line for line in service.log())


def test_shutdown_on_a_busy_service(service):
    # Several connections talking while one asks to stop: its reply still arrives whole.
    stop = threading.Event()

    def chatter():
        while not stop.is_set():
            try:
                service.request("GET", "/health")
            except OSError:
                return

    threads = [threading.Thread(target=chatter) for _ in range(4)]
    for thread in threads:
        thread.start()
    status, _, body = service.request("POST", "/shutdown")
    stop.set()
    for thread in threads:
        thread.join(10)
    assert (status, body) == (200, b"")
    assert service.wait_exit() == 0


def test_absurd_declared_length_is_refused_not_a_crash(service):
    conn = RawConnection(service.port)
    conn.send(b"POST /score HTTP/1.1\r\nHost: 127.0.0.1\r\n"
              b"Content-Length: 1000000000000000000\r\n\r\n{}")
    assert conn.read_response()[0] == 413
    assert conn.is_closed_by_peer()
    assert service.request("GET", "/health")[::2] == (200, b"ok")


def test_accept_failures_are_retried(service):
    # With no descriptor left, accepting fails; the service logs it, closes the
    # connections that wait meanwhile, and accepts again once descriptors are free.
    pid = service.proc.pid
    in_use = len(os.listdir(f"/proc/{pid}/fd"))
    soft, hard = resource.prlimit(pid, resource.RLIMIT_NOFILE)
    resource.prlimit(pid, resource.RLIMIT_NOFILE, (in_use + 1, hard))
    held = [RawConnection(service.port) for _ in range(4)]
    line = service.wait_log("http: Accept error: ")
    assert line.startswith(f"http: Accept error: accept tcp 127.0.0.1:{service.port}: accept4: ")
    assert line.endswith("; retrying in 5ms")
    service.wait_log("; retrying in 10ms")
    for conn in held:
        conn.close()
    resource.prlimit(pid, resource.RLIMIT_NOFILE, (soft, hard))
    assert service.request("GET", "/health")[::2] == (200, b"ok")


def test_shutdown_ends_the_process_even_when_the_peer_is_gone(service):
    # The request arrives whole, then the peer resets the connection at once, so
    # the reply cannot be delivered; the process still ends.
    conn = socket.create_connection(("127.0.0.1", service.port))
    conn.sendall(request_bytes("GET", "/shutdown"))
    conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    conn.close()
    assert service.wait_exit() == 0
