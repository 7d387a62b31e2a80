"""What one request can cost the service: its memory stays within a small multiple
of its body however many photos it lists, and its work stops when its client goes."""
import json
import socket
import sqlite3

import pytest

from conftest import ORT_LIBRARY
from raw_http import request_bytes

MiB = 1 << 20
# The memory a request may take above what the service held before it: twice its
# body, and room for the service's own buffers.
ALLOWED_ABOVE_BODY = 300 * MiB


def status_bytes(pid, field):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024
    raise AssertionError(f"no {field} for {pid}")


def reset_peak(pid):
    """Starts the peak resident size afresh from the current one."""
    with open(f"/proc/{pid}/clear_refs", "w") as refs:
        refs.write("5")


@pytest.fixture
def cached_service(start_service, tmp_path):
    """A service whose cache holds "c" for file time 1, scored 6.25."""
    cache = tmp_path / "scores.db"
    with sqlite3.connect(cache) as db:
        db.execute("CREATE TABLE scores (lr_uuid PRIMARY KEY, file_mtime, score, scored_at)")
        db.execute("INSERT INTO scores VALUES ('c', 1, 6.25, 0)")
    db.close()
    return start_service(["-model", "/nonexistent/model.onnx", "-lib", ORT_LIBRARY,
                          "-cache", str(cache)])


def test_a_long_id_costs_at_most_twice_its_body(cached_service):
    photo_id = "<" * (100 * MiB)  # each escaped as six bytes in the reply
    body = json.dumps({"photos": [{"id": photo_id, "jpeg_b64": "/9j/", "file_mtime": 1}]})
    pid = cached_service.proc.pid
    before = status_bytes(pid, "VmRSS")
    reset_peak(pid)
    status, headers, reply = cached_service.request("POST", "/score", body=body.encode())
    peak = status_bytes(pid, "VmHWM")
    assert status == 200
    # A reply many times what the service holds at once goes out as it is made.
    assert headers.get("Transfer-Encoding") == "chunked"
    assert json.loads(reply)["results"] == [{"id": photo_id, "score": 0, "cached": False}]
    assert peak - before <= 2 * len(body) + ALLOWED_ABOVE_BODY, (peak - before) / MiB


def test_a_flood_of_empty_photos_costs_at_most_twice_its_body_and_stops_when_its_client_goes(
        cached_service):
    count = 3_000_000
    body = ('{"photos":[' + ",".join(["{}"] * count) + "]}").encode()
    pid = cached_service.proc.pid
    before = status_bytes(pid, "VmRSS")
    reset_peak(pid)
    conn = socket.create_connection(("127.0.0.1", cached_service.port))
    conn.sendall(request_bytes("POST", "/score", body=body))
    conn.close()
    line = cached_service.wait_log("score request abandoned after scoring ", timeout=60)
    scored = int(line.split("after scoring ")[1].split()[0])
    assert f"of its {count} photos" in line
    assert scored < count
    assert status_bytes(pid, "VmHWM") - before <= 2 * len(body) + ALLOWED_ABOVE_BODY
    assert cached_service.request("GET", "/health")[::2] == (200, b"ok")


@pytest.mark.parametrize("version", ["HTTP/1.1", "HTTP/1.0"])
def test_a_reply_sent_as_it_is_made_reads_whole(cached_service, version):
    photo_id = "<" * (12 * MiB)  # a reply of 72 MiB, more than is ever held
    body = json.dumps({"photos": [{"id": photo_id}, {"id": "c", "file_mtime": 1}]}).encode()
    conn = socket.create_connection(("127.0.0.1", cached_service.port))
    conn.sendall(request_bytes("POST", "/score?reasons=1", body=body, version=version,
                               headers=[("Connection", "close")]))
    received = bytearray()
    while chunk := conn.recv(1 << 20):
        received += chunk
    conn.close()
    head, _, payload = bytes(received).partition(b"\r\n\r\n")
    head = head.decode().lower()
    assert head.startswith("http/1.1 200 ok")
    assert "connection: close" in head and "content-length" not in head
    if version == "HTTP/1.1":
        assert "transfer-encoding: chunked" in head
        payload = unchunked(payload)
    else:
        assert "transfer-encoding" not in head  # ended by closing the connection
    results = json.loads(payload)["results"]
    assert results[1] == {"id": "c", "score": 6.25, "cached": True}
    assert results[0]["id"] == photo_id and results[0]["score"] == 0 and "error" in results[0]


def unchunked(payload):
    body = bytearray()
    while True:
        size_line, _, payload = payload.partition(b"\r\n")
        size = int(size_line, 16)
        if size == 0:
            assert payload == b"\r\n"
            return bytes(body)
        body += payload[:size]
        assert payload[size:size + 2] == b"\r\n"
        payload = payload[size + 2:]
