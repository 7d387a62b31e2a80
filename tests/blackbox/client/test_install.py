"""cmake --install into a temporary prefix, then the installed programs."""
import hashlib
import http.client
import json
import os
import pathlib
import shlex
import shutil
import sqlite3
import subprocess
import sys

import pytest

import log_lines
from conftest import BUILD
from stand_in_service import model_reply, read_record, stand_in_config
from test_client import GOOD, PHOTOS

PORT = 8797
# Runs a command where the loopback is its own, so that the user service's port is
# free, or taken by a stand-in, whatever else runs on the machine.
OWN_NETWORK = ["unshare", "--user", "--map-root-user", "--net", sys.executable,
               str(pathlib.Path(__file__).resolve().parents[1] / "own_network.py")]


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


@pytest.fixture(scope="module")
def own_network():
    done = subprocess.run([*OWN_NETWORK[:4], "true"], capture_output=True)
    if done.returncode != 0:
        pytest.skip("no network of its own for a test: " + done.stderr.decode().strip())


NO_USER_SERVICE = "no user service"


def run_installed_client(prefix, tmp_path, args, user_service):
    """The installed client with XDG_CACHE_HOME under tmp_path, in a network of its own
    where the stand-in holds the user service's port, answering `user_service` on
    "/model" (None: 404), unless it is NO_USER_SERVICE. Gives (status, out, err, the
    paths asked of the stand-in)."""
    record = tmp_path / "record.jsonl"
    env = {**os.environ, "XDG_CACHE_HOME": str(tmp_path / "xdg"),
           **stand_in_config(record, user_service)}
    serve = [] if user_service == NO_USER_SERVICE else ["--port", str(PORT)]
    done = subprocess.run([*OWN_NETWORK, *serve, "--", prefix / "bin/photo-scorer-client", *args],
                          env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    # The last path is own_network.py's "/shutdown".
    paths = read_record(record)[1][:-1] if serve else []
    return done.returncode, done.stdout.decode(), done.stderr.decode(), paths


@pytest.mark.parametrize("model, told", [
    (model_reply("/srv/nima.onnx"), " (model '/srv/nima.onnx', photos turned upright)"),
    (model_reply("/srv/nima.onnx", orientation=False),
     " (model '/srv/nima.onnx', photos not turned upright)"),
    (None, ""),
], ids=["upright", "as stored", "without /model"])
def test_installed_client_without_a_model_uses_the_user_service_when_one_answers(
        prefix, tmp_path, own_network, model, told):
    code, out, err, paths = run_installed_client(
        prefix, tmp_path, ["--format", "json", PHOTOS / "album" / GOOD[0]], model)
    assert code == 0, err
    assert [p["score"] for p in json.loads(out)["photos"]] == [6.5]
    assert err.splitlines()[0] == f"photo-scorer-client: using the service on 127.0.0.1:{PORT}{told}"
    assert paths[:3] == ["/health", "/health", "/model"] and "/score" in paths
    # No score cache is made: the user service keeps its own. The client keeps only its
    # file of photo contents there, for a service that names its model.
    xdg = tmp_path / "xdg"
    assert sorted(p.relative_to(xdg).as_posix() for p in xdg.rglob("*")) == (
        [] if model is None else ["photo-scorer", "photo-scorer/photo-contents.sqlite"])


@pytest.mark.parametrize("user_service, args", [
    (NO_USER_SERVICE, []),
    (model_reply("/srv/nima.onnx"), ["--cache", "given.sqlite"]),
], ids=["no user service", "a cache of its own"])
def test_installed_client_otherwise_starts_its_own_service_with_the_installed_model(
        prefix, tmp_path, own_network, user_service, args):
    args = [str(tmp_path / a) if a.endswith(".sqlite") else a for a in args]
    code, out, err, paths = run_installed_client(
        prefix, tmp_path, [*args, "--format", "json", PHOTOS / "album" / GOOD[0]], user_service)
    assert code == 0, err
    [photo] = json.loads(out)["photos"]
    assert 1 <= photo["score"] <= 10 and photo["score"] != 6.5
    assert "using the service" not in err
    assert paths == []
    model = prefix / "share/photo-scorer/demo-quality.onnx"
    digest = hashlib.sha256(model.read_bytes()).hexdigest()[:16]
    cache = (tmp_path / "given.sqlite" if args else
             tmp_path / "xdg" / "photo-scorer" / f"scores-{digest}-upright.sqlite")
    with sqlite3.connect(cache) as db:
        assert db.execute("select count(*) from scores").fetchone()[0] == 1
