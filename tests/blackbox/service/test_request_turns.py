"""Requests share the service's decoding threads fairly: a request of many photos
does not hold up one of few that arrives after it, and each still gets its results
in its own order."""
import base64
import json
import sqlite3
import threading
import time

from conftest import FIXTURES, ORT_LIBRARY, ROOT

PHOTO = base64.b64encode((ROOT / "tests" / "reference" / "gray_333x517.jpg").read_bytes()).decode()


def body(ids):
    return json.dumps({"photos": [{"id": i, "jpeg_b64": PHOTO, "file_mtime": 1}
                                  for i in ids]}).encode()


def post(service, data):
    status, _, reply = service.request("POST", "/score", body=data,
                                       headers={"Content-Type": "application/json"})
    assert status == 200, reply
    return [r["id"] for r in json.loads(reply)["results"]]


def test_small_request_is_answered_while_a_big_one_goes_on(start_service, tmp_path):
    # The slow model takes tens of milliseconds a photo, so the big request runs
    # for seconds. The busy timeout keeps this test's reads of the cache from
    # failing a store.
    db_path = tmp_path / "scores.db"
    service = start_service(["-model", str(FIXTURES / "models" / "slow.onnx"),
                             "-lib", ORT_LIBRARY,
                             "-cache", f"{db_path}?_pragma=busy_timeout(10000)"])
    big_ids = [f"big{i}" for i in range(150)]
    finished = []
    big_results = []

    def big_request():
        big_results.extend(post(service, body(big_ids)))
        finished.append("big")

    big = threading.Thread(target=big_request)
    big.start()
    deadline = time.monotonic() + 60
    while True:
        with sqlite3.connect(db_path) as db:
            if db.execute("SELECT count(*) FROM scores").fetchone()[0] > 0:
                break
        assert time.monotonic() < deadline, service.log()
        time.sleep(0.01)

    assert post(service, body(["small"])) == ["small"]
    finished.append("small")
    big.join(120)
    assert finished == ["small", "big"]
    assert big_results == big_ids
    assert not [line for line in service.log() if "score error" in line]
