"""How the client sends photos: requests that stay under a size limit, a photo too large
for any request, a busy service asked again, and a failed request that fails only its
own photos. The client runs as a user would, against the real service, through a relay
that records each request and can answer in the service's place."""
import http.client
import http.server
import json
import shutil
import threading

import pytest

from conftest import ORT_LIBRARY, PHOTOS, run_with_peak_memory
from test_client import CLIENT, MODEL, run_client

MIB = 1024 * 1024
# A request body the client keeps below, when it can.
BATCH_BODY_LIMIT = 64 * MIB
# Photo bytes start with these once in base64: a request that carries a photo's bytes,
# not a cache probe.
PHOTO_BYTES = b'"jpeg_b64":"/9j/'


class Relay(http.server.ThreadingHTTPServer):
    """Passes each request on to the service and its reply back, and records every
    "/score" body. `answer(body)` may answer in the service's place: a (status, text)
    pair, "drop" to close the connection without a reply, or None to pass it on."""

    def __init__(self, service_port, answer=lambda body: None):
        self.bodies = []
        lock = threading.Lock()
        relay = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                self.relay(None)

            def do_POST(self):
                self.relay(self.rfile.read(int(self.headers["Content-Length"])))

            def relay(self, body):
                own = None
                if self.path.startswith("/score"):
                    with lock:
                        relay.bodies.append(body)
                    own = answer(body)
                if own == "drop":
                    self.close_connection = True
                    return
                if own is None:
                    upstream = http.client.HTTPConnection("127.0.0.1", service_port, timeout=120)
                    upstream.request(self.command, self.path, body=body,
                                     headers={"Content-Type": "application/json"})
                    reply = upstream.getresponse()
                    own = (reply.status, reply.read())
                    upstream.close()
                status, data = own
                data = data.encode() if isinstance(data, str) else data
                self.send_response(status)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def log_message(self, *args):
                pass

        super().__init__(("127.0.0.1", 0), Handler)
        self.daemon_threads = True
        threading.Thread(target=self.serve_forever, daemon=True).start()

    @property
    def address(self):
        return f"127.0.0.1:{self.server_port}"

    def close(self):
        self.shutdown()
        self.server_close()


@pytest.fixture
def service(start_service, tmp_path):
    return start_service(["--model", str(MODEL), "--lib", ORT_LIBRARY,
                          "--cache", str(tmp_path / "cache.sqlite")])


def padded_photo(path, size, mark=b"\0"):
    """A photo that scores, made `size` bytes long by what follows its end (no disk
    blocks but the last are taken: the file is sparse), whose last byte is `mark`, so
    that photos marked apart are not recognised by their content."""
    shutil.copy(PHOTOS / "album" / "one.jpg", path)
    with open(path, "r+b") as file:
        file.truncate(size)
        file.seek(size - 1)
        file.write(mark)


def json_scores(out):
    return {p["path"].rsplit("/", 1)[1]: p for p in json.loads(out)["photos"]}


def test_large_photos_go_in_requests_under_the_limit_and_memory_stays_bounded(service,
                                                                               tmp_path):
    folder = tmp_path / "large"
    folder.mkdir()
    for i in range(6):
        padded_photo(folder / f"p{i}.jpg", 40 * MIB, bytes([i]))
    # Over the limit once in base64 (93 MiB): sent in a request of its own.
    padded_photo(folder / "wide.jpg", 70 * MIB)
    relay = Relay(service.port)
    try:
        code, out, err, peak_mib = run_with_peak_memory(
            [CLIENT, "--server", relay.address, "--batch", "8", "--jobs", "1",
             "--format", "json", folder])
    finally:
        relay.close()
    assert code == 0, err
    scores = json_scores(out)
    assert sorted(scores) == sorted([f"p{i}.jpg" for i in range(6)] + ["wide.jpg"])
    assert len({p["score"] for p in scores.values()}) == 1

    sent = [body for body in relay.bodies if PHOTO_BYTES in body]
    assert sorted(body.count(PHOTO_BYTES) for body in sent) == [1, 1, 1, 1, 1, 1, 1]
    for body in sent:
        assert len(body) <= BATCH_BODY_LIMIT or (b"wide.jpg" in body and
                                                 body.count(PHOTO_BYTES) == 1)
    # The batch held 333 MiB of base64: no more than one request's worth is held.
    assert peak_mib < 200, peak_mib


def test_photo_too_large_to_send_fails_alone_unread_and_the_run_goes_on(service, good_album):
    # 806 MB: over 1 GiB in base64, more than the service takes in one request.
    with open(good_album / "huge.jpg", "wb") as file:
        file.truncate(806_000_000)
    code, out, err, peak_mib = run_with_peak_memory(
        [CLIENT, "--server", f"127.0.0.1:{service.port}", "--format", "json", good_album])
    assert code == 1, err
    scores = json_scores(out)
    assert sorted(scores) == ["huge.jpg", "one.jpg", "three.jpg", "two.JPEG"]
    assert scores["huge.jpg"]["score"] is None
    assert scores["huge.jpg"]["error"] == ("too large to send: a request to the service holds "
                                           "at most 1 GiB, about 805 MB of photo")
    assert all(scores[n]["score"] for n in ["one.jpg", "three.jpg", "two.JPEG"])
    assert peak_mib < 100, peak_mib


def test_busy_service_is_asked_again_after_a_pause(service, good_album):
    refused = []

    def busy_twice(body):
        if PHOTO_BYTES in body and len(refused) < 2:
            refused.append(body)
            return 503, "too many request bodies are being read at once\n"
        return None

    relay = Relay(service.port, busy_twice)
    try:
        code, out, err = run_client(["--server", relay.address, "--batch", "8", "--format",
                                     "json", good_album])
    finally:
        relay.close()
    assert code == 0, err
    assert all(p["score"] for p in json_scores(out).values())
    sent = [body for body in relay.bodies if PHOTO_BYTES in body]
    assert len(sent) == 3 and sent[0] == sent[1] == sent[2]


@pytest.mark.parametrize("answer, error, attempts", [
    ((503, "too many request bodies are being read at once\n"),
     "the service refused a request: status 503 too many request bodies are being read at once",
     5),
    ((413, "request body too large\n"),
     "the service refused a request: status 413 request body too large", 1),
    ("drop", "lost the connection to the service at 127.0.0.1:", 2),
], ids=["busy", "refused", "dropped"])
def test_failed_request_fails_only_its_own_photos(service, good_album, answer, error, attempts):
    def refuse_two(body):
        return answer if PHOTO_BYTES in body and b"two.JPEG" in body else None

    relay = Relay(service.port, refuse_two)
    try:
        code, out, err = run_client(["--server", relay.address, "--batch", "1", "--jobs", "1",
                                     "--format", "json", good_album])
    finally:
        relay.close()
    assert code == 1, err
    scores = json_scores(out)
    assert sorted(scores) == ["one.jpg", "three.jpg", "two.JPEG"]
    assert scores["two.JPEG"]["score"] is None
    assert scores["two.JPEG"]["error"].startswith(error), scores["two.JPEG"]["error"]
    assert scores["one.jpg"]["score"] and scores["three.jpg"]["score"]
    assert "scored 2, from cache 0, failed 1" in err
    assert sum(1 for body in relay.bodies if PHOTO_BYTES in body and b"two.JPEG" in body) == \
        attempts
