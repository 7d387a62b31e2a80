"""Why a photo failed, over the wire: "/score?reasons=1" through the real service,
and the client listing each failed photo with the reason its service gave."""
import base64
import http.server
import json
import pathlib
import re
import shutil
import subprocess
import threading

import pytest

import log_lines
from conftest import BUILD, FIXTURES, ORT_LIBRARY, PHOTOS, ROOT
from raw_http import RawConnection, request_bytes

CLIENT = BUILD / "photo-scorer-client"
MODEL = ROOT / "models" / "demo-quality.onnx"
JPEGS = FIXTURES / "jpegs"
GOOD_JPEG = PHOTOS / "album" / "one.jpg"


def cut_jpeg():
    """A good JPEG cut off in the middle of its scan."""
    data = GOOD_JPEG.read_bytes()
    return data[:len(data) // 2]


# The photos that fail, as a folder of the client would hold them: each for a reason
# of its own.
FAILING = {
    "empty.jpg": lambda: b"",
    "picture.jpg": lambda: (JPEGS / "err_png.jpg").read_bytes(),
    "cut.jpg": cut_jpeg,
}


def service_args(tmp_path, name):
    return ["-model", str(MODEL), "-lib", ORT_LIBRARY, "-cache", str(tmp_path / name)]


def post_raw(service, target, body):
    """(status, headers, body bytes) of one POST on a connection of its own."""
    connection = RawConnection(service.port)
    try:
        connection.send(request_bytes("POST", target, body,
                                      headers=[("Content-Type", "application/json")]))
        return connection.read_response()
    finally:
        connection.close()


def test_reasons_are_given_when_asked_and_the_reply_is_unchanged_otherwise(start_service,
                                                                            tmp_path):
    photos = [{"id": name, "file_mtime": 1, "jpeg_b64": base64.b64encode(make()).decode()}
              for name, make in FAILING.items()]
    photos.insert(1, {"id": "good.jpg", "file_mtime": 1,
                      "jpeg_b64": base64.b64encode(GOOD_JPEG.read_bytes()).decode()})
    photos.append({"id": "offered.jpg", "file_mtime": 1, "jpeg_b64": "-"})
    body = json.dumps({"photos": photos}).encode()
    # Two services with caches of their own, so that both replies score every photo.
    asking = start_service(service_args(tmp_path, "asking.sqlite"))
    plain = start_service(service_args(tmp_path, "plain.sqlite"))

    status, headers, with_reasons = post_raw(asking, "/score?reasons=1", body)
    assert (status, headers["content-type"]) == (200, "application/json")
    results = {r["id"]: r for r in json.loads(with_reasons)["results"]}
    assert "error" not in results["good.jpg"] and results["good.jpg"]["score"] > 0
    # Each failed photo says what the service logged for it, after "cached".
    for name in FAILING:
        logged = asking.wait_log(log_lines.score_error(name))
        assert results[name] == {"id": name, "score": 0, "cached": False,
                                 "error": logged[len(log_lines.score_error(name)):]}
    assert len({results[name]["error"] for name in FAILING}) == len(FAILING)
    assert results["offered.jpg"]["error"] == log_lines.PHOTO_NOT_BASE64
    assert not [m for m in asking.log() if "offered.jpg" in m]
    assert re.search(rb'"cached":false,"error":"[^"]+"\}', with_reasons)

    # Without the query the reply is the same but for the reasons, byte for byte.
    status, plain_headers, without = post_raw(plain, "/score", body)
    assert (status, plain_headers["content-type"]) == (200, "application/json")
    assert without == re.sub(rb',"error":"[^"]*"', b"", with_reasons)
    assert b'"error"' not in without

    # A photo answered from the cache never has a reason.
    status, _, again = post_raw(asking, "/score?reasons=true", body)
    cached = {r["id"]: r for r in json.loads(again)["results"]}["good.jpg"]
    assert cached == {**results["good.jpg"], "cached": True}


def run_client(args):
    done = subprocess.run([str(CLIENT), *[str(a) for a in args]], stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=120)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


@pytest.fixture
def failing_album(tmp_path):
    folder = tmp_path / "failing"
    folder.mkdir()
    for name, make in FAILING.items():
        (folder / name).write_bytes(make())
    shutil.copy(GOOD_JPEG, folder / "good.jpg")
    return folder


def test_client_with_server_lists_each_failure_with_its_reason(start_service, failing_album,
                                                               tmp_path):
    service = start_service(service_args(tmp_path, "c.sqlite"))
    server = ["--server", f"127.0.0.1:{service.port}"]
    root = failing_album.resolve()

    code, out, err = run_client([*server, "--format", "json", failing_album])
    assert code == 1, err
    photos = {pathlib.Path(p["path"]).name: p for p in json.loads(out)["photos"]}
    reasons = {}
    for name in FAILING:
        prefix = log_lines.score_error(root / name)
        reasons[name] = service.wait_log(prefix)[len(prefix):]
        assert photos[name] == {"path": str(root / name), "score": None, "cached": False,
                                "error": reasons[name]}
    assert len(set(reasons.values())) == len(FAILING)
    assert "error" not in photos["good.jpg"]

    # The second run answers the good photo from the cache and fails the rest again,
    # each with the same reason, in the table too.
    code, out, err = run_client([*server, failing_album])
    assert code == 1, err
    for name in FAILING:
        assert f"failed  -       {root / name}  ({reasons[name]})" in out.splitlines()
    assert "yes" in [line.split()[1] for line in out.splitlines() if "good.jpg" in line]


class OldService(http.server.BaseHTTPRequestHandler):
    """A service from before reasons: it routes by the path alone, ignores the query,
    knows no "/model", and answers every photo with a score of 0 and no reason."""

    targets = []

    def do_GET(self):
        self.answer()

    def do_POST(self):
        self.answer()

    def answer(self):
        OldService.targets.append(self.path)
        path = self.path.split("?", 1)[0]
        status = 200
        if path == "/health":
            reply, kind = b"ok", "text/plain"
        elif path != "/score":
            status, reply, kind = 404, b"404 page not found\n", "text/plain; charset=utf-8"
        else:
            length = int(self.headers.get("Content-Length", "0"))
            photos = json.loads(self.rfile.read(length))["photos"]
            reply = json.dumps({"results": [
                {"id": p["id"], "score": 0, "cached": False} for p in photos]},
                separators=(",", ":")).encode() + b"\n"
            kind = "application/json"
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *args):
        pass


def test_client_asks_for_reasons_and_does_without_them_from_an_older_service(failing_album):
    OldService.targets = []
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), OldService)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        code, out, err = run_client(["--server", f"127.0.0.1:{server.server_address[1]}",
                                     "--format", "json", failing_album / "cut.jpg"])
    finally:
        server.shutdown()
        server.server_close()
    assert code == 1, err
    assert json.loads(out)["photos"] == [{"path": str((failing_album / "cut.jpg").resolve()),
                                          "score": None, "cached": False,
                                          "error": "the service could not score it"}]
    # Both passes, the offer to the cache and the photo itself, ask for reasons.
    assert OldService.targets == ["/health", "/model", "/score?reasons=1", "/score?reasons=1"]
