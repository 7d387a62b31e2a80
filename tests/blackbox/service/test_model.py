"""The service's model in plain sight: the model line it logs, the "/model" route and
-require-model, through the real binary and the real ONNX Runtime."""
import base64
import hashlib
import json
import pathlib

import pytest

import log_lines
from conftest import FIXTURES, ORT_LIBRARY, ROOT

MODELS = FIXTURES / "models"
DEMO = ROOT / "models" / "demo-quality.onnx"
PHOTO = ROOT / "tests" / "reference" / "rgb_600x400.jpg"

INPUT = {"name": "input", "type": "float", "shape": [1, 3, 224, 224]}
OUTPUT = {"name": "predictions", "type": "float", "shape": [1, 10]}
INPUT_TEXT = log_lines.model_tensor("input", "input", "float", [1, 3, 224, 224])
OUTPUT_TEXT = log_lines.model_tensor("output", "predictions", "float", [1, 10])
NOT_PROBABILITIES = "the built-in picture's \"predictions\" are not probabilities: "
SCORE_OUT_OF_RANGE = ('the score is not between 1 and 10: "predictions" does not hold '
                      "probabilities (is the final softmax missing?)")
NO_INPUT = 'it has no input named "input"'


def sha_prefix(path):
    return hashlib.sha256(pathlib.Path(path).read_bytes()).hexdigest()[:16]


def service_args(tmp_path, model, *extra):
    return ["-model", str(model), "-lib", ORT_LIBRARY, "-cache", str(tmp_path / "scores.db"),
            *extra]


def model_reply(service, method="GET"):
    status, headers, body = service.request(method, "/model")
    assert status == 200, body
    assert headers["Content-Type"] == "application/json"
    assert body.endswith(b"}\n") and b"\n" not in body[:-1]
    return json.loads(body)


# Each model that loads: its problems, its input and output in "/model" and in the
# model line.
LOADED = [
    pytest.param(DEMO, [], INPUT, INPUT_TEXT, id="fits"),
    pytest.param(MODELS / "ten_ones.onnx",
                 [NOT_PROBABILITIES + "they sum to 10, not 1", SCORE_OUT_OF_RANGE],
                 INPUT, INPUT_TEXT, id="raw_values"),
    pytest.param(MODELS / "half_sum.onnx", [NOT_PROBABILITIES + "they sum to 0.5, not 1"],
                 INPUT, INPUT_TEXT, id="sum_of_one_half"),
    pytest.param(MODELS / "misnamed_input.onnx", [NO_INPUT], None,
                 log_lines.model_tensor("input", "input"), id="misnamed_input"),
]


@pytest.mark.parametrize("model, problems, model_input, input_text", LOADED)
def test_model_that_loads_is_logged_once_and_described(start_service, tmp_path, model,
                                                       problems, model_input, input_text):
    service = start_service(service_args(tmp_path, model))
    assert model_reply(service) == {
        "path": str(model), "sha256": sha_prefix(model), "loaded": True,
        "fits": not problems, "problems": problems, "input": model_input, "output": OUTPUT,
        "ratings": 10, "orientation": False}
    line = log_lines.model_line(str(model), sha_prefix(model), input_text, OUTPUT_TEXT, 10,
                                problems)
    # The line is written before "/model" answers, but read from the pipe apart.
    service.wait_log(log_lines.MODEL_LINE)
    assert [m for m in service.log() if m.startswith(log_lines.MODEL_LINE)] == [line]


@pytest.mark.parametrize("name, sha256", [
    ("not_a_model.onnx", sha_prefix(MODELS / "not_a_model.onnx")),
    ("missing.onnx", ""),
])
def test_model_that_does_not_load_is_described_by_its_load_error(start_service, tmp_path,
                                                                  name, sha256):
    model = MODELS / name
    service = start_service(service_args(tmp_path, model))
    reply = model_reply(service)
    [problem] = reply.pop("problems")
    assert reply == {"path": str(model), "sha256": sha256, "loaded": False, "fits": False,
                     "input": None, "output": None, "ratings": 0, "orientation": False}
    assert service.wait_log(log_lines.SESSION_INIT_FAILED) == (
        log_lines.SESSION_INIT_FAILED + problem)
    assert not any(m.startswith(log_lines.MODEL_LINE) for m in service.log())


def test_model_that_does_not_fit_is_used_as_before(start_service, tmp_path):
    # Ten 1s: no distribution, and the mean rating is 1 + 2 + ... + 10.
    service = start_service(service_args(tmp_path, MODELS / "ten_ones.onnx"))
    photo = base64.b64encode(PHOTO.read_bytes()).decode()
    status, _, body = service.request(
        "POST", "/score", body=json.dumps({"photos": [
            {"id": "p", "jpeg_b64": photo, "file_mtime": 1}]}),
        headers={"Content-Type": "application/json"})
    assert status == 200
    assert body == b'{"results":[{"id":"p","score":55,"cached":false}]}\n'
    assert "does not fit: " in service.wait_log(log_lines.MODEL_LINE)


def test_model_route_tells_orientation_and_waits_for_the_worker(start_service, tmp_path):
    # Asked the moment the service listens, while the worker may still be loading and
    # checking its model: the reply is the finished description all the same.
    model = MODELS / "slow.onnx"
    service = start_service(service_args(tmp_path, model, "-apply-orientation"))
    reply = model_reply(service, method="POST")
    assert reply["loaded"] is True and reply["orientation"] is True
    assert reply["problems"] and reply["sha256"] == sha_prefix(model)


def test_model_route_refuses_web_pages(start_service, tmp_path):
    service = start_service(service_args(tmp_path, DEMO))
    status, _, _ = service.request("GET", "/model", headers={"Origin": "http://evil.example"})
    assert status == 403


def require_model(run_binary, tmp_path, model):
    """Runs the service with -require-model to its end; gives its status, its log
    messages and whether it made its cache's folder."""
    cache = tmp_path / "folder" / "scores.db"
    status, stderr = run_binary(["-require-model", "-model", str(model),
                                 "-lib", ORT_LIBRARY, "-cache", str(cache)])
    assert log_lines.LISTENING_ON not in stderr
    return status, [log_lines.message(line) for line in stderr.splitlines()], cache.parent.exists()


@pytest.mark.parametrize("name, problems", [
    ("misnamed_input.onnx", [NO_INPUT]),
    ("ten_ones.onnx", [NOT_PROBABILITIES + "they sum to 10, not 1", SCORE_OUT_OF_RANGE]),
])
def test_require_model_ends_start_up_on_a_model_that_does_not_fit(run_binary, tmp_path, name,
                                                                  problems):
    status, messages, made_cache = require_model(run_binary, tmp_path, MODELS / name)
    assert status == 1
    assert messages[-1] == log_lines.model_does_not_fit(problems)
    assert not made_cache


@pytest.mark.parametrize("name, reason", [
    ("missing.onnx", f"Error reading {MODELS}/missing.onnx: No such file or directory"),
    ("not_a_model.onnx", f"Error creating dynamic session from {MODELS}/not_a_model.onnx: "
                         "Error creating C session: "),
])
def test_require_model_ends_start_up_on_a_model_that_does_not_load(run_binary, tmp_path, name,
                                                                   reason):
    status, messages, made_cache = require_model(run_binary, tmp_path, MODELS / name)
    assert status == 1
    [logged] = [m for m in messages if m.startswith(log_lines.SESSION_INIT_FAILED)]
    assert logged.startswith(log_lines.SESSION_INIT_FAILED + reason)
    assert messages[-1] == (log_lines.MODEL_DOES_NOT_LOAD +
                            logged.removeprefix(log_lines.SESSION_INIT_FAILED))
    assert not made_cache


def test_require_model_serves_a_model_that_fits(start_service, tmp_path):
    service = start_service(["-require-model=true", *service_args(tmp_path, DEMO)])
    assert (tmp_path / "scores.db").exists()
    assert model_reply(service)["fits"] is True
