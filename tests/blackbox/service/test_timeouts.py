"""Time limits on waiting for a peer: a header that does not arrive in time, an
idle connection, a stalled body, a reply its peer never reads and the drain after
a closing reply each end the connection, while a slow model, which only the
service waits for, trips none of them. Each service here is given short limits."""
import base64
import itertools
import json
import threading
import time

import pytest

from conftest import FIXTURES, ORT_LIBRARY, ROOT, score_photos
from raw_http import RawConnection, request_bytes

MODELS = FIXTURES / "models"
PHOTO = base64.b64encode((ROOT / "tests" / "reference" / "gray_333x517.jpg").read_bytes()).decode()


def args(tmp_path, header=30, idle=60, io=60, model="/nonexistent/model.onnx"):
    return ["-model", str(model), "-lib", ORT_LIBRARY, "-cache", str(tmp_path / "scores.db"),
            "-header-timeout", str(header), "-idle-timeout", str(idle), "-io-timeout", str(io)]


def header_timed_out(seconds):
    return f"408 Request Timeout: the request header was not complete within {seconds} s\n".encode()


def body_timed_out(seconds):
    return f"408 Request Timeout: no byte of the request body came for {seconds} s\n".encode()


def assert_timed_out(conn, text):
    status, headers, body = conn.read_response()
    assert (status, headers["connection"], body) == (408, "close", text)
    assert headers["content-type"] == "text/plain; charset=utf-8"
    assert conn.is_closed_by_peer()


class Trickle:
    """Sends the bytes of `data` one at a time, `pause` seconds apart, on a thread
    of its own, until stopped or until the peer no longer takes them."""

    def __init__(self, conn, data, pause):
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, args=(conn, data, pause))
        self._thread.start()

    def _run(self, conn, data, pause):
        for byte in data:
            if self._stop.wait(pause):
                return
            try:
                conn.sock.send(bytes([byte]))
            except OSError:
                return

    def stop(self):
        self._stop.set()
        self._thread.join(30)


@pytest.mark.parametrize("sent", [
    b"GET /hea",
    b"GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n",
], ids=["request_line", "header_fields"])
def test_header_cut_short_gets_408_and_is_closed(start_service, tmp_path, sent):
    service = start_service(args(tmp_path, header=1))
    conn = RawConnection(service.port)
    conn.send(sent)
    assert_timed_out(conn, header_timed_out(1))
    assert service.request("GET", "/health")[::2] == (200, b"ok")


def test_header_sent_a_byte_at_a_time_is_cut_off_at_its_limit(start_service, tmp_path):
    # Every byte comes well within the limit, but the header never ends: the
    # limit runs from the first byte, not from the last.
    service = start_service(args(tmp_path, header=1))
    conn = RawConnection(service.port)
    endless = itertools.chain(b"GET /health HTTP/1.1\r\nX-Filler: ", itertools.repeat(ord("a")))
    trickle = Trickle(conn, endless, 0.05)
    try:
        assert_timed_out(conn, header_timed_out(1))
    finally:
        trickle.stop()


def test_header_limit_runs_from_the_first_byte(start_service, tmp_path):
    # The connection waits longer than the header limit for its first byte,
    # within the idle limit, then takes less than the header limit to end it.
    service = start_service(args(tmp_path, header=2, idle=4))
    conn = RawConnection(service.port)
    time.sleep(3)
    conn.send(b"GET /health HTTP/1.1\r\n")
    time.sleep(1)
    conn.send(b"Host: 127.0.0.1\r\n\r\n")
    assert conn.read_response()[::2] == (200, b"ok")


@pytest.mark.parametrize("requests_before", [0, 2])
def test_idle_connection_is_closed_without_a_word(start_service, tmp_path, requests_before):
    service = start_service(args(tmp_path, idle=1))
    conn = RawConnection(service.port)
    for _ in range(requests_before):
        conn.send(request_bytes("GET", "/health"))
        assert conn.read_response()[::2] == (200, b"ok")
    assert conn.is_closed_by_peer()


def declaring(path, length, more_headers=()):
    return request_bytes("POST", path, headers=[("Content-Length", length), *more_headers])


# (what is sent before the peer stops, whether the service first answers 100)
STALLED_BODIES = {
    "read_by_its_handler": (declaring("/score", 100) + b'{"photos":[', False),
    "dropped_unread": (declaring("/health", 100) + b"abc", False),
    "chunked": (request_bytes("POST", "/score", headers=[("Transfer-Encoding", "chunked")]) +
                b"64\r\n" + b"a" * 10, False),
    "nothing_after_100_continue": (declaring("/score", 100, [("Expect", "100-continue")]), True),
}


@pytest.mark.parametrize("sent, continues", STALLED_BODIES.values(), ids=STALLED_BODIES.keys())
def test_stalled_body_gets_408_and_is_closed(start_service, tmp_path, sent, continues):
    service = start_service(args(tmp_path, io=1))
    conn = RawConnection(service.port)
    conn.send(sent)
    if continues:
        assert conn.read_response()[0] == 100
    assert_timed_out(conn, body_timed_out(1))
    assert service.request("GET", "/health")[::2] == (200, b"ok")


def test_body_that_keeps_coming_is_read_however_long_it_takes(start_service, tmp_path):
    # Each byte comes within the limit; the whole body takes several times as long.
    service = start_service(args(tmp_path, io=1))
    conn = RawConnection(service.port)
    body = b'{"photos":[]}'
    conn.send(declaring("/score", len(body)))
    trickle = Trickle(conn, body, 0.25)
    try:
        status, _, reply = conn.read_response()
    finally:
        trickle.stop()
    assert (status, reply) == (200, b'{"results":[]}\n')


def service_holds(port, client_port):
    """Whether the service still holds its end of the connection from `client_port`."""
    with open("/proc/net/tcp") as table:
        for row in table.read().splitlines()[1:]:
            local, remote = row.split()[1:3]
            if local.endswith(f":{port:04X}") and remote.endswith(f":{client_port:04X}"):
                return True
    return False


def read_until_closed(conn):
    """Everything the peer sent before it closed or reset the connection."""
    received = conn.pending
    try:
        while chunk := conn.sock.recv(1 << 20):
            received += chunk
    except ConnectionResetError:
        pass
    return received


def test_reply_its_peer_never_reads_is_dropped(start_service, tmp_path):
    service = start_service(args(tmp_path, io=1, model=MODELS / "first10.onnx"))
    photo_id = "p" * 16384
    assert score_photos(service, [(photo_id, PHOTO, 1)])[0][2] is False
    # Each copy is answered from the cache, echoing its 16 KiB id: a reply of 32 MiB,
    # far more than the socket buffers between the two ends hold.
    copies = 2048
    body = json.dumps({"photos": [{"id": photo_id, "jpeg_b64": "!", "file_mtime": 1}] * copies})
    conn = RawConnection(service.port)
    conn.send(request_bytes("POST", "/score", body=body.encode()))
    client_port = conn.sock.getsockname()[1]
    deadline = time.monotonic() + 60
    while service_holds(service.port, client_port):
        assert time.monotonic() < deadline, "the service still holds the connection"
        time.sleep(0.1)
    head, _, reply = read_until_closed(conn).partition(b"\r\n\r\n")
    assert head.startswith(b"HTTP/1.1 200 OK\r\n")
    length = int(head.split(b"Content-Length: ", 1)[1].split(b"\r\n", 1)[0])
    assert length > copies * len(photo_id) > len(reply)
    assert service.request("GET", "/health")[::2] == (200, b"ok")


def test_drain_after_a_closing_reply_ends_within_its_limit(start_service, tmp_path):
    # After its refusal the peer keeps sending and never closes: the service reads
    # past what it sends for a few seconds only, then closes its end, after which
    # the peer's bytes are refused.
    service = start_service(args(tmp_path))
    conn = RawConnection(service.port)
    conn.send(b"THIS IS NOT HTTP\r\n\r\n")
    assert conn.read_response()[0] == 400
    deadline = time.monotonic() + 30
    with pytest.raises(OSError):
        while time.monotonic() < deadline:
            conn.sock.send(b"x")
            time.sleep(0.05)


def test_slow_model_trips_no_time_limit(start_service, tmp_path):
    # Every limit is 1 s; the slow model takes seconds over the request, while the
    # connection sends and reads nothing, and the connection lives on after it.
    service = start_service(args(tmp_path, header=1, idle=1, io=1, model=MODELS / "slow.onnx"))
    conn = service.connect()
    # Scoring must outlast the 1 s limits for the test to show anything. A machine
    # with many cores scores a few hundred photos faster than that, so the request
    # grows, with new ids each time, until it outlasts them by half.
    photos = 400
    for turn in range(4):
        ids = [f"t{turn}-p{i}" for i in range(photos)]
        body = json.dumps({"photos": [{"id": photo_id, "jpeg_b64": PHOTO, "file_mtime": 1}
                                      for photo_id in ids]})
        started = time.monotonic()
        conn.request("POST", "/score?reasons=1", body=body)
        reply = conn.getresponse()
        results = json.loads(reply.read())["results"]
        took = time.monotonic() - started
        assert reply.status == 200
        assert [r["id"] for r in results] == ids
        assert all("error" not in r and r["cached"] is False for r in results)
        if took > 1.5:
            break
        photos *= 4
    assert took > 1.5, "the model was not slow enough to test anything"
    conn.request("GET", "/health")
    assert conn.getresponse().read() == b"ok"
    conn.close()
