"""Request framing that could let a body be read as a request of its own
(request smuggling) is refused, and the connection closes: the body never runs."""
import pytest

from conftest import ORT_LIBRARY
from raw_http import RawConnection, request_bytes

SMUGGLED = request_bytes("GET", "/shutdown")


@pytest.fixture
def service(start_service, tmp_path):
    return start_service(["-model", "/nonexistent/model.onnx", "-lib", ORT_LIBRARY,
                          "-cache", str(tmp_path / "scores.db")])


def head(version="HTTP/1.1", headers=()):
    lines = [f"POST /score {version}", "Host: 127.0.0.1", *headers]
    return ("\r\n".join(lines) + "\r\n\r\n").encode()


def chunked(body):
    return b"%x\r\n%s\r\n0\r\n\r\n" % (len(body), body)


LENGTH = f"Content-Length: {len(SMUGGLED)}"

# (case, bytes sent, status wanted); every body is, or holds, GET /shutdown.
CASES = [
    # The measured probes: gzip alone let the body run as a second request; with
    # Content-Length added the request waited for ever.
    ("gzip", head(headers=["Transfer-Encoding: gzip"]) + SMUGGLED, 501),
    ("gzip_then_length", head(headers=["Transfer-Encoding: gzip", LENGTH]) + SMUGGLED, 400),
    ("length_then_gzip", head(headers=[LENGTH, "Transfer-Encoding: gzip"]) + SMUGGLED, 400),
    ("chunked_then_length",
     head(headers=["Transfer-Encoding: chunked", LENGTH]) + chunked(SMUGGLED), 400),
    ("length_then_chunked",
     head(headers=[LENGTH, "Transfer-Encoding: chunked"]) + chunked(SMUGGLED), 400),
    ("gzip_and_chunked",
     head(headers=["Transfer-Encoding: gzip, chunked"]) + chunked(SMUGGLED), 501),
    ("chunked_twice_in_a_line",
     head(headers=["Transfer-Encoding: chunked, chunked"]) + chunked(SMUGGLED), 501),
    ("chunked_in_two_lines",
     head(headers=["Transfer-Encoding: chunked", "Transfer-Encoding: chunked"]) +
     chunked(SMUGGLED), 501),
    ("chunked_then_identity",
     head(headers=["Transfer-Encoding: chunked", "Transfer-Encoding: identity"]) + SMUGGLED, 501),
    ("identity", head(headers=["Transfer-Encoding: identity"]) + SMUGGLED, 501),
    ("http10_chunked",
     head("HTTP/1.0", ["Transfer-Encoding: chunked"]) + chunked(SMUGGLED), 400),
    ("http10_gzip", head("HTTP/1.0", ["Transfer-Encoding: gzip"]) + SMUGGLED, 400),
    ("folded_transfer_encoding",
     head(headers=["Transfer-Encoding: gzip,", " chunked"]) + chunked(SMUGGLED), 400),
    ("folded_content_length",
     head(headers=["Content-Length:", f" {len(SMUGGLED)}"]) + SMUGGLED, 400),
    ("folded_with_tab", head(headers=["X-Note: a", "\tb", LENGTH]) + SMUGGLED, 400),
    ("folded_host", head(headers=["X-Note: a", " Host: evil.example"]) + SMUGGLED, 400),
]


@pytest.mark.parametrize("raw, status", [case[1:] for case in CASES],
                         ids=[case[0] for case in CASES])
def test_ambiguous_framing_is_refused_and_the_body_never_runs(service, raw, status):
    conn = RawConnection(service.port)
    conn.send(raw)
    got, headers, body = conn.read_response()
    assert (got, headers["connection"]) == (status, "close")
    assert body.startswith(str(status).encode()) and body.endswith(b"\n")
    assert conn.is_closed_by_peer()
    conn.close()
    # GET /shutdown inside the body was never read as a request.
    assert service.request("GET", "/health")[::2] == (200, b"ok")
    assert service.proc.poll() is None


@pytest.mark.parametrize("coding", ["chunked", "Chunked"])
def test_chunked_alone_is_read(service, coding):
    conn = RawConnection(service.port)
    conn.send(head(headers=[f"Transfer-Encoding: {coding}"]) + chunked(b"{}") +
              request_bytes("GET", "/health"))
    assert conn.read_response()[::2] == (200, b'{"results":[]}\n')
    assert conn.read_response()[::2] == (200, b"ok")
    conn.close()
