"""Requests that web pages in a browser can make reach a loopback port too; they
are refused with 403 before any handler runs, by their Host, Origin or
Sec-Fetch-Site header, while the service's own callers go on being served."""
import base64
import json
import sqlite3

import pytest

from conftest import ORT_LIBRARY, ROOT
from raw_http import RawConnection, request_bytes

ERROR_HEADERS = {"content-type": "text/plain; charset=utf-8", "x-content-type-options": "nosniff"}
PHOTO = base64.b64encode((ROOT / "tests" / "reference" / "gray_333x517.jpg").read_bytes()).decode()


@pytest.fixture
def service(start_service, tmp_path):
    return start_service(["-model", "/nonexistent/model.onnx", "-lib", ORT_LIBRARY,
                          "-cache", str(tmp_path / "scores.db")])


def refused(service, raw):
    """Sends one request on a fresh connection; its reply, once the service has
    closed the connection after it."""
    conn = RawConnection(service.port)
    conn.send(raw)
    reply = conn.read_response()
    assert conn.is_closed_by_peer()
    conn.close()
    return reply


def refusals(service):
    return [line for line in service.log() if line.startswith("http: refused ")]


# (case, host, extra headers, header named in the log line and reply); "{port}"
# stands for the service's port.
REFUSED = [
    # The measured probes: a page posting text/plain to "/shutdown" from its own
    # origin, the same through DNS rebinding, and a plain <img src> of another site.
    ("origin_text_plain_post", "127.0.0.1:{port}",
     [("Origin", "http://evil.example"), ("Content-Type", "text/plain")], "Origin"),
    ("rebound_host", "evil.example", [], "Host"),
    ("image_from_another_site", "127.0.0.1:{port}",
     [("Sec-Fetch-Site", "cross-site"), ("Sec-Fetch-Mode", "no-cors"),
      ("Sec-Fetch-Dest", "image")], "Sec-Fetch-Site"),
    ("rebound_host_with_port", "evil.example:{port}", [], "Host"),
    ("host_with_other_port", "127.0.0.1:1", [], "Host"),
    ("host_with_port_and_suffix", "localhost:{port}x", [], "Host"),
    ("host_under_localhost", "a.localhost", [], "Host"),
    ("empty_host", "", [], "Host"),
    ("origin_null", "127.0.0.1", [("Origin", "null")], "Origin"),
    ("origin_without_port", "127.0.0.1", [("Origin", "http://127.0.0.1")], "Origin"),
    ("origin_with_other_port", "127.0.0.1", [("Origin", "http://localhost:1")], "Origin"),
    ("origin_over_https", "127.0.0.1", [("Origin", "https://127.0.0.1:{port}")], "Origin"),
    ("origin_twice", "127.0.0.1",
     [("Origin", "http://127.0.0.1:{port}"), ("Origin", "http://evil.example")], "Origin"),
    ("fetch_same_site", "127.0.0.1", [("Sec-Fetch-Site", "same-site")], "Sec-Fetch-Site"),
]


@pytest.mark.parametrize("host, headers, named", [case[1:] for case in REFUSED],
                         ids=[case[0] for case in REFUSED])
@pytest.mark.parametrize("method", ["GET", "POST"])
def test_shutdown_from_a_web_page_is_refused(service, method, host, headers, named):
    headers = [(name, value.format(port=service.port)) for name, value in headers]
    raw = request_bytes(method, "/shutdown", body=b"{}" if method == "POST" else b"",
                        headers=headers, host=host.format(port=service.port))
    status, reply_headers, body = refused(service, raw)
    assert status == 403
    assert {name: reply_headers[name] for name in ERROR_HEADERS} == ERROR_HEADERS
    assert body.startswith(b"403 Forbidden: ") and named.encode() in body and body.endswith(b"\n")
    # The handler never ran: the process is still serving.
    assert service.request("GET", "/health")[::2] == (200, b"ok")
    assert service.proc.poll() is None
    line = service.wait_log("http: refused ")
    assert refusals(service) == [line]
    assert line.startswith(f'http: refused {method} "/shutdown" for its {named} header ')


def test_score_from_a_web_page_is_neither_scored_nor_stored(service, tmp_path):
    body = json.dumps({"photos": [{"id": "page", "jpeg_b64": PHOTO, "file_mtime": 1}]}).encode()
    raw = request_bytes("POST", "/score", body=body, headers=[
        ("Origin", "http://evil.example"), ("Content-Type", "text/plain"),
        ("Sec-Fetch-Site", "cross-site")])
    assert refused(service, raw)[0] == 403
    assert not any("score error" in line for line in service.log())
    # A request that had run would have left a row or a score error.
    with sqlite3.connect(tmp_path / "scores.db") as db:
        assert db.execute("SELECT count(*) FROM scores").fetchone() == (0,)


@pytest.mark.parametrize("host, headers, version", [
    ("127.0.0.1", [], "HTTP/1.1"),
    ("127.0.0.1:{port}", [], "HTTP/1.1"),
    ("localhost", [], "HTTP/1.1"),
    ("LocalHost:{port}", [], "HTTP/1.1"),
    ("[::1]:{port}", [], "HTTP/1.1"),
    (None, [], "HTTP/1.0"),
    ("localhost:{port}", [("Origin", "http://localhost:{port}")], "HTTP/1.1"),
    ("127.0.0.1:{port}", [("Origin", "http://127.0.0.1:{port}")], "HTTP/1.1"),
    ("[::1]:{port}", [("Origin", "http://[::1]:{port}")], "HTTP/1.1"),
    ("127.0.0.1:{port}", [("Sec-Fetch-Site", "same-origin")], "HTTP/1.1"),
    ("127.0.0.1:{port}", [("Sec-Fetch-Site", "none")], "HTTP/1.1"),
])
def test_requests_of_this_machine_are_served(service, host, headers, version):
    headers = [(name, value.format(port=service.port)) for name, value in headers]
    raw = request_bytes("GET", "/health", headers=headers, version=version,
                        host=host.format(port=service.port) if host else None)
    conn = RawConnection(service.port)
    conn.send(raw)
    assert conn.read_response()[::2] == (200, b"ok")
    conn.close()
    assert refusals(service) == []


def test_refusal_comes_before_the_body_is_read(service):
    # "Expect: 100-continue" from a page is refused at once: the service never asks
    # for the body, and the connection closes.
    raw = request_bytes("POST", "/score", host="evil.example",
                        headers=[("Expect", "100-continue"), ("Content-Length", 1000)])
    assert refused(service, raw)[0] == 403
