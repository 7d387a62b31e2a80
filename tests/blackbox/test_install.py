"""cmake --install into a temporary prefix, then the installed programs."""
import hashlib
import http.client
import json
import pathlib
import shlex
import shutil
import subprocess

import pytest

import log_lines
from conftest import BUILD
from test_client import GOOD, PHOTOS

PORT = 8797


@pytest.fixture(scope="module")
def prefix(tmp_path_factory):
    folder = tmp_path_factory.mktemp("prefix")
    done = subprocess.run(["cmake", "--install", str(BUILD), "--prefix", str(folder)],
                          capture_output=True, timeout=300)
    assert done.returncode == 0, done.stderr.decode()
    return folder


def unit_lines(prefix, name):
    unit = (prefix / "share/systemd/user/photo-scorer.service").read_text()
    return [line.split("=", 1)[1] for line in unit.splitlines() if line.startswith(name + "=")]


def test_installs_programs_model_library_and_user_unit(prefix):
    for path in ["bin/photo-scorer", "bin/photo-scorer-client",
                 "share/photo-scorer/demo-quality.onnx", "lib/photo-scorer/libonnxruntime.so.1",
                 "share/systemd/user/photo-scorer.service"]:
        assert (prefix / path).is_file(), path


def test_installed_client_needs_no_library_option(prefix, tmp_path):
    done = subprocess.run(
        [prefix / "bin/photo-scorer-client",
         "--model", prefix / "share/photo-scorer/demo-quality.onnx",
         "--cache", tmp_path / "scores.sqlite", "--format", "json", PHOTOS / "album" / GOOD[0]],
        stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    assert done.returncode == 0, done.stderr.decode()
    [photo] = json.loads(done.stdout)["photos"]
    assert 1 <= photo["score"] <= 10


def unit_command(prefix, cache_home):
    """The unit's command as systemd would run it, on a port of the system's choosing:
    "$$" is a dollar for the shell, %C the user's cache folder."""
    [exec_start] = unit_lines(prefix, "ExecStart")
    return shlex.split(exec_start.replace(f"--port {PORT} ", "--port 0 ")
                       .replace("$$", "$").replace("%C", str(cache_home)))


def test_user_unit_runs_the_installed_service(prefix, tmp_path):
    [model_line] = unit_lines(prefix, "Environment")
    assert model_line == f"PHOTO_SCORER_MODEL={prefix}/share/photo-scorer/demo-quality.onnx"
    [config] = unit_lines(prefix, "EnvironmentFile")
    assert config == "-%E/photo-scorer/service.conf"
    [exec_start] = unit_lines(prefix, "ExecStart")
    assert f'"{prefix}/bin/photo-scorer"' in exec_start
    assert f'"{prefix}/lib/photo-scorer/libonnxruntime.so.1"' in exec_start
    assert f"--port {PORT} --require-model --apply-orientation " in exec_start

    if shutil.which("systemd-analyze"):
        verified = subprocess.run(["systemd-analyze", "verify",
                                   prefix / "share/systemd/user/photo-scorer.service"],
                                  capture_output=True, timeout=60)
        assert verified.returncode == 0, verified.stderr.decode()

    cache_home = tmp_path / "cache-home"
    model = model_line.split("=", 1)[1]
    environment = {"PATH": "/usr/bin:/bin", "PHOTO_SCORER_MODEL": model}
    service = subprocess.Popen(unit_command(prefix, cache_home), env=environment,
                               stdin=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        marker = log_lines.listening("127.0.0.1:")
        port = None
        for raw in service.stderr:
            line = raw.decode()
            if marker in line:
                port = int(line.split(marker, 1)[1])
                break
        assert port, "the service did not start"
        done = subprocess.run(
            [prefix / "bin/photo-scorer-client", "--server", f"127.0.0.1:{port}",
             PHOTOS / "album" / GOOD[0]],
            stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        assert done.returncode == 0, done.stderr.decode()
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
        connection.request("POST", "/shutdown")
        assert connection.getresponse().status == 200
        assert service.wait(timeout=30) == 0
    finally:
        service.kill()
        service.wait()
    # One cache per model, named from the model file's hash, of photos turned upright.
    digest = hashlib.sha256(pathlib.Path(model).read_bytes()).hexdigest()[:16]
    assert [cache.name for cache in (cache_home / "photo-scorer").iterdir()] == [
        f"scores-{digest}-upright.sqlite"]


@pytest.mark.parametrize("model", ["missing.onnx", "folder", "not-a-model.onnx"])
def test_user_unit_with_a_model_it_cannot_use_stops_with_the_services_own_error(
        prefix, tmp_path, model):
    (tmp_path / "folder").mkdir()
    (tmp_path / "not-a-model.onnx").write_bytes(b"not a model\n")
    cache_home = tmp_path / "cache-home"
    environment = {"PATH": "/usr/bin:/bin", "PHOTO_SCORER_MODEL": str(tmp_path / model)}
    done = subprocess.run(unit_command(prefix, cache_home), env=environment,
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    assert done.returncode == 1
    lines = done.stderr.decode().splitlines()
    # Every line is the service's own log line: the shell says nothing.
    assert lines and all(log_lines.TIMESTAMP.match(line) for line in lines), lines
    assert log_lines.message(lines[-1]).startswith(log_lines.MODEL_DOES_NOT_LOAD), lines
    assert not cache_home.exists()
