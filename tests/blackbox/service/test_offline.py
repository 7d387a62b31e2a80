"""Nothing leaves the machine: the real ONNX Runtime, started by the service with a
fresh home and cache folder, writes nothing there and tries to reach no other
machine, while a photo is scored and for a while after."""
import base64
import json
import os
import time

import pytest

from conftest import BUILD, FIXTURES, ORT_LIBRARY, ROOT, Service

RECORD_NETWORK = BUILD / "test-libs" / "librecord_network.so"
# The runtime's telemetry looked up its host 6 to 9 s after start on the machines
# measured; the margin covers a slow one.
QUIET_SECONDS = 15


@pytest.fixture(scope="module")
def after_scoring(tmp_path_factory):
    """Runs the service, scores one photo and waits; returns the fresh home and
    cache folders and the preload library's record of network attempts."""
    home = tmp_path_factory.mktemp("home")
    cache = tmp_path_factory.mktemp("xdg_cache")
    work = tmp_path_factory.mktemp("work")
    record = work / "network.txt"
    env = {key: value for key, value in os.environ.items()
           if key not in ("ORT_DISABLE_TELEMETRY", "LD_PRELOAD")}
    env.update(HOME=str(home), XDG_CACHE_HOME=str(cache),
               LD_PRELOAD=str(RECORD_NETWORK), RECORD_NETWORK_TO=str(record))
    service = Service(["--model", str(FIXTURES / "models" / "first10.onnx"),
                       "--lib", ORT_LIBRARY, "--cache", str(work / "scores.db")], env=env)
    try:
        service.wait_listening()
        jpeg = base64.b64encode((ROOT / "tests" / "reference" / "rgb_600x400.jpg").read_bytes())
        body = json.dumps({"photos": [{"id": "a", "file_mtime": 1, "jpeg_b64": jpeg.decode()}]})
        status, _, reply = service.request("POST", "/score", body=body,
                                           headers={"Content-Type": "application/json"})
        assert status == 200, reply
        assert json.loads(reply)["results"][0]["score"] != 0, service.log()
        time.sleep(QUIET_SECONDS)
        assert service.proc.poll() is None, service.log()
    finally:
        service.stop()
    return home, cache, record


def test_nothing_is_written_in_home_or_cache_folder(after_scoring):
    home, cache, _ = after_scoring
    assert [str(p) for p in home.rglob("*")] == []
    assert [str(p) for p in cache.rglob("*")] == []


def test_no_other_machine_is_contacted(after_scoring):
    _, _, record = after_scoring
    assert record.exists(), "the preload library was not loaded"
    assert record.read_text() == ""
