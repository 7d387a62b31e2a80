"""Photos built to make the decoder hold gigabytes or run thousands of passes fail
at once with their reason, and the service goes on scoring the others."""
import base64
import http.client
import json

import pytest

import log_lines
from conftest import FIXTURES, ORT_LIBRARY, ROOT

COSTLY = FIXTURES / "costly_jpegs"
NORMAL = ROOT / "tests" / "reference" / "rgb_600x400.jpg"
# Before the limits these photos took 20 s and more each; refused, they take
# milliseconds. A reply slower than this means one was decoded after all.
REPLY_SECONDS = 10


def encoded(path):
    return base64.b64encode(path.read_bytes()).decode()


def score(service, photos):
    conn = http.client.HTTPConnection("127.0.0.1", service.port, timeout=REPLY_SECONDS)
    try:
        body = json.dumps({"photos": [
            {"id": photo_id, "file_mtime": 1, "jpeg_b64": encoded(path)}
            for photo_id, path in photos]})
        conn.request("POST", "/score", body=body, headers={"Content-Type": "application/json"})
        reply = conn.getresponse()
        assert reply.status == 200
        return {r["id"]: r["score"] for r in json.loads(reply.read())["results"]}
    finally:
        conn.close()


@pytest.fixture
def scoring(start_service, tmp_path):
    return start_service(["--model", str(FIXTURES / "models" / "first10.onnx"),
                          "--lib", ORT_LIBRARY, "--cache", str(tmp_path / "scores.db")])


@pytest.mark.parametrize("name, reason", [
    # One colour, 16384 x 16384, progressive without chroma subsampling: 1.5 GiB
    # of coefficients in a 1.6 MB file.
    ("flat_progressive_16384.jpg",
     "unsupported JPEG feature: decoder memory 1611005952 bytes exceeds the limit of "
     "1073741824 bytes"),
    # A progressive 4000 x 4000 file whose last scan is repeated 3,000 times.
    ("repeated_scan_4000.jpg",
     "invalid JPEG format: number of scans exceeds the limit of 100"),
], ids=["memory", "scans"])
def test_costly_photo_fails_at_once_and_the_others_are_scored(scoring, name, reason):
    scores = score(scoring, [("costly", COSTLY / name), ("normal", NORMAL)])
    assert scores["costly"] == 0
    assert scores["normal"] != 0
    assert scoring.wait_log(log_lines.score_error("costly")) == log_lines.score_error("costly", reason)
    assert score(scoring, [("after", NORMAL)])["after"] == scores["normal"]


def test_24_megapixel_progressive_photo_is_scored(scoring):
    scores = score(scoring, [("large", COSTLY / "flat_progressive_6000x4000.jpg")])
    assert scores["large"] != 0
    assert not any(log_lines.SCORE_ERROR_FOR in line for line in scoring.log())
