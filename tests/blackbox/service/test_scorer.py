"""The scorer seen from outside: start-up failures of the runtime, model sessions
that fail, and scores of the real model run through the real ONNX Runtime."""
import base64
import json

import numpy as np
import pytest

import log_lines
from conftest import BUILD, FIXTURES, ORT_LIBRARY, ROOT

MODELS = FIXTURES / "models"
TEST_LIBS = BUILD / "test-libs"
REFERENCE = ROOT / "tests" / "reference"
PHOTO = "rgb_600x400"


def photo_request(*ids, name=PHOTO):
    jpeg = base64.b64encode((REFERENCE / f"{name}.jpg").read_bytes()).decode()
    return json.dumps({"photos": [
        {"id": photo_id, "jpeg_b64": jpeg, "file_mtime": 1} for photo_id in ids]})


def score(service, *ids):
    status, _, body = service.request("POST", "/score", body=photo_request(*ids),
                                      headers={"Content-Type": "application/json"})
    assert status == 200, body
    return json.loads(body)["results"]


def mean_score(values):
    """The float32 running sum of (i + 1) x value, as the scorer computes it."""
    total = np.float32(0)
    for i, value in enumerate(np.asarray(values, dtype=np.float32)):
        total = np.float32(total + np.float32(np.float32(i + 1) * value))
    return total


def service_args(tmp_path, model, lib=ORT_LIBRARY):
    return ["--model", str(model), "--lib", str(lib), "--cache", str(tmp_path / "scores.db")]


def messages(stderr):
    return [log_lines.message(line) for line in stderr.splitlines()]


MISSING_LIB = "/nonexistent/libonnxruntime.so"


@pytest.mark.parametrize("lib, cause", [
    (MISSING_LIB,
     f'Error loading ONNX shared library "{MISSING_LIB}": {MISSING_LIB}: '
     "cannot open shared object file: No such file or directory"),
    (TEST_LIBS / "libno_ort_entry.so",
     f"Error finding OrtGetApiBase function in {TEST_LIBS / 'libno_ort_entry.so'}: "
     f"{TEST_LIBS / 'libno_ort_entry.so'}: undefined symbol: OrtGetApiBase"),
    (TEST_LIBS / "libfake_ort_no_api.so", "Error setting ORT API base: 2"),
], ids=["unloadable", "no_entry", "no_api_18"])
def test_runtime_start_failure_ends_the_process(run_binary, tmp_path, lib, cause):
    status, stderr = run_binary(service_args(tmp_path, MODELS / "first10.onnx", lib))
    assert status == 1
    assert messages(stderr) == [f"scorer init: Platform-specific initialization failed: {cause}"]


@pytest.mark.parametrize("model, reason", [
    ("does_not_exist.onnx", "Error reading {path}: No such file or directory"),
    ("empty.onnx",
     "Error creating dynamic session from {path}: Error creating C session: Missing ONNX data"),
], ids=["missing", "empty"])
def test_model_that_cannot_open_fails_every_photo(start_service, tmp_path, model, reason):
    path = MODELS / model
    service = start_service(service_args(tmp_path, path))
    service.wait_log("scorer: session init failed: " + reason.format(path=path))

    results = score(service, "a", "b")
    assert [(r["id"], r["score"], r["cached"]) for r in results] == [
        ("a", 0, False), ("b", 0, False)]
    for photo_id in ("a", "b"):
        service.wait_log(log_lines.score_error(photo_id, "scorer unavailable: no model session"))


def test_photo_is_scored_by_the_model(start_service, tmp_path):
    service = start_service(service_args(tmp_path, MODELS / "first10.onnx"))
    tensor = np.fromfile(REFERENCE / f"{PHOTO}.f32", dtype="<f4")
    [result] = score(service, "photo")
    assert result["cached"] is False
    assert np.float32(result["score"]) == mean_score(tensor[:10])


def test_model_without_input_named_input_fails_each_photo_and_keeps_serving(
        start_service, tmp_path):
    service = start_service(service_args(tmp_path, MODELS / "misnamed_input.onnx"))
    for photo_id in ("first", "second"):
        [result] = score(service, photo_id)
        assert result["score"] == 0
        line = service.wait_log(log_lines.score_error(photo_id))
        assert line.startswith(log_lines.score_error(photo_id, "Error running network: "))


def test_score_that_is_not_finite_is_a_failed_photo(start_service, tmp_path):
    service = start_service(service_args(tmp_path, MODELS / "nonfinite.onnx"))
    [result] = score(service, "photo")
    assert (result["score"], result["cached"]) == (0, False)
    service.wait_log(log_lines.score_error("photo"))


def test_photo_whose_scan_uses_an_undefined_huffman_table_fails(start_service, tmp_path):
    # Without its DHT segments the decoding library would decode the photo with
    # its standard tables, which happen to be the ones it was encoded with.
    service = start_service(service_args(tmp_path, MODELS / "first10.onnx"))
    photos = [("no_tables", FIXTURES / "jpegs" / "err_no_huffman_tables.jpg"),
              ("intact", FIXTURES / "jpegs" / "ycc420.jpg")]
    body = json.dumps({"photos": [
        {"id": photo_id, "jpeg_b64": base64.b64encode(path.read_bytes()).decode(),
         "file_mtime": 1} for photo_id, path in photos]})
    status, _, reply = service.request("POST", "/score", body=body,
                                       headers={"Content-Type": "application/json"})
    assert status == 200, reply
    scores = {r["id"]: r["score"] for r in json.loads(reply)["results"]}
    assert scores["no_tables"] == 0
    assert scores["intact"] != 0
    assert service.wait_log("score error for no_tables: ") == (
        "score error for no_tables: invalid JPEG format: undefined DC Huffman table 0")
