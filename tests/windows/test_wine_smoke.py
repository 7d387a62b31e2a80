"""The Windows programs of scripts/build-windows, run under Wine and held against the
Linux build of the same source: the service's scores equal to the bit, its cache
kept across a restart, the client in a folder with a non-ASCII name, its sidecars
read back by ExifTool, and the zip's start script.

Folders come from the environment: PHOTO_SCORER_BUILD (the Linux build, default
./build) and PHOTO_SCORER_WINDOWS_BUILD (default ./build-windows)."""
import base64
import http.client
import json
import os
import pathlib
import re
import shutil
import socket
import subprocess
import threading
import time

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
LINUX_BUILD = pathlib.Path(os.environ.get("PHOTO_SCORER_BUILD", ROOT / "build"))
WINDOWS_BUILD = pathlib.Path(os.environ.get("PHOTO_SCORER_WINDOWS_BUILD", ROOT / "build-windows"))
DEPS = pathlib.Path(os.environ.get("DEPS_DIR", pathlib.Path.home() / ".cache/photo-scorer-deps"))
LINUX_ORT = DEPS / "lib/libonnxruntime.so.1"
WINDOWS_ORT = DEPS / "windows/bin/onnxruntime.dll"
MODEL = ROOT / "models/demo-quality.onnx"
SAMPLES = pathlib.Path.home() / ".cache/photo-scorer/samples"
LISTENING = re.compile(r"listening on 127\.0\.0\.1:(\d+)")


def winepath(path):
    """The Windows name under Wine of a Linux path (Z: is the root folder)."""
    return subprocess.run(["winepath", "-w", str(path)], check=True, capture_output=True,
                          text=True, env=wine_env()).stdout.strip()


def wine_env(**extra):
    return {**os.environ, "WINEDEBUG": "-all", **extra}


def photos():
    """The reference photos of the preprocessing tests and the sample photographs."""
    found = sorted((ROOT / "tests/reference").glob("*.jpg")) + sorted(SAMPLES.glob("*.jpg"))
    assert len(found) >= 4
    return found


class Service:
    """A running service, Linux or Windows, and the port it said it listens on."""

    def __init__(self, argv, env=None):
        self.proc = subprocess.Popen([str(a) for a in argv], env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.lines = []
        self.port = None
        self._listening = threading.Event()
        threading.Thread(target=self._read_log, daemon=True).start()
        self._listening.wait(120)
        if self.port is None:
            self.stop()
            raise AssertionError(f"service did not start: {self.lines}")

    def _read_log(self):
        for raw in self.proc.stderr:
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            self.lines.append(line)
            found = LISTENING.search(line)
            if found and self.port is None:
                self.port = int(found.group(1))
                self._listening.set()
        self._listening.set()

    def request(self, method, path, body=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=120)
        try:
            conn.request(method, path, body=body, headers={"Content-Type": "application/json"})
            reply = conn.getresponse()
            return reply.status, reply.read()
        finally:
            conn.close()

    def shut_down(self):
        assert self.request("POST", "/shutdown")[0] == 200
        assert self.proc.wait(60) == 0

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


@pytest.fixture
def services():
    started = []

    def start(argv, env=None):
        started.append(Service(argv, env))
        return started[-1]

    yield start
    for service in started:
        service.stop()


def linux_service(start, cache):
    return start([LINUX_BUILD / "photo-scorer", "--port", "0", "--model", MODEL,
                  "--lib", LINUX_ORT, "--cache", cache])


def windows_service(start, cache):
    return start(["wine", WINDOWS_BUILD / "photo-scorer.exe", "--port", "0",
                  "--model", winepath(MODEL), "--lib", winepath(WINDOWS_ORT),
                  "--cache", winepath(cache)], env=wine_env())


def score_request(files):
    return json.dumps({"photos": [
        {"id": f.name, "file_mtime": 1718000000 + i,
         "jpeg_b64": base64.b64encode(f.read_bytes()).decode()}
        for i, f in enumerate(files)]})


def test_service_scores_equal_the_linux_builds_to_the_bit(services, tmp_path):
    body = score_request(photos())
    linux = linux_service(services, tmp_path / "linux.sqlite")
    windows = windows_service(services, tmp_path / "windows.sqlite")
    status, linux_reply = linux.request("POST", "/score?reasons=1", body)
    assert status == 200
    status, windows_reply = windows.request("POST", "/score?reasons=1", body)
    assert status == 200
    linux_results = json.loads(linux_reply)["results"]
    windows_results = json.loads(windows_reply)["results"]
    # Every photo scored, and each score's shortest decimal form the same: the same float.
    assert all(r["score"] > 0 and "error" not in r for r in linux_results), linux_results
    differing = [(a["id"], a["score"], b["score"])
                 for a, b in zip(linux_results, windows_results) if a != b]
    assert differing == []
    assert windows_reply == linux_reply


def test_the_cache_file_keeps_the_scores_across_a_restart(services, tmp_path):
    cache = tmp_path / "Caché" / "scores.sqlite"
    body = score_request(photos()[:4])
    first = windows_service(services, cache)
    status, fresh = first.request("POST", "/score", body)
    assert status == 200
    first.shut_down()
    assert cache.is_file()
    again = windows_service(services, cache)
    status, cached = again.request("POST", "/score", body)
    assert status == 200
    fresh_results = json.loads(fresh)["results"]
    cached_results = json.loads(cached)["results"]
    assert [r["cached"] for r in fresh_results] == [False] * 4
    assert [r["cached"] for r in cached_results] == [True] * 4
    assert [r["score"] for r in cached_results] == [r["score"] for r in fresh_results]


def run_client(argv, env=None, timeout=600):
    done = subprocess.run([str(a) for a in argv], env=env, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=timeout)
    return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8", "replace")


def non_ascii_album(folder):
    """A folder named "Été" with "café.jpg" and "Ünterordner/ñandú.jpg" in it."""
    album = folder / "Été"
    (album / "Ünterordner").mkdir(parents=True)
    shutil.copy(ROOT / "tests/reference/rgb_600x400.jpg", album / "café.jpg")
    shutil.copy(ROOT / "tests/reference/ycc411_333x517.jpg", album / "Ünterordner" / "ñandú.jpg")
    return album


def ratings(album):
    """The xmp:Rating of every sidecar below `album`, as ExifTool reads them."""
    sidecars = sorted(album.rglob("*.xmp"))
    read = subprocess.run(["exiftool", "-j", "-XMP:Rating", *map(str, sidecars)],
                          check=True, capture_output=True, text=True)
    return {pathlib.Path(entry["SourceFile"]).relative_to(album).as_posix(): entry["Rating"]
            for entry in json.loads(read.stdout)}


def scores_by_name(listed):
    """Each listed photo's score and whether it was cached, by its file name."""
    return {re.split(r"[\\/]", p["path"])[-1]: (p["score"], p["cached"]) for p in listed}


def test_client_scores_a_non_ascii_folder_as_on_linux_and_writes_sidecars(tmp_path):
    linux_album = non_ascii_album(tmp_path / "linux")
    windows_album = non_ascii_album(tmp_path / "windows")
    options = ["--format", "json", "--write-xmp"]
    status, linux_out, linux_err = run_client(
        [LINUX_BUILD / "photo-scorer-client", "--model", MODEL, "--lib", LINUX_ORT,
         "--cache", tmp_path / "linux" / "scores.sqlite", *options, linux_album])
    assert status == 0, linux_err
    status, windows_out, windows_err = run_client(
        ["wine", WINDOWS_BUILD / "photo-scorer-client.exe", "--model", winepath(MODEL),
         "--lib", winepath(WINDOWS_ORT), "--cache", winepath(tmp_path / "windows" / "scores.sqlite"),
         *options, winepath(windows_album)], env=wine_env())
    assert status == 0, windows_err

    linux_photos = json.loads(linux_out)["photos"]
    windows_photos = json.loads(windows_out)["photos"]
    # The ids are the photos' full Windows names, spelled as on disk.
    assert sorted(p["path"] for p in windows_photos) == sorted(
        winepath(windows_album / name) for name in ["café.jpg", "Ünterordner/ñandú.jpg"])
    assert scores_by_name(windows_photos) == scores_by_name(linux_photos)
    assert ratings(windows_album) == ratings(linux_album)
    assert set(ratings(windows_album)) == {"café.jpg.xmp", "Ünterordner/ñandú.jpg.xmp"}


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wine_local_app_data():
    """The Linux path of %LOCALAPPDATA% in Wine's prefix, which Wine sets itself."""
    shown = subprocess.run(["wine", "cmd", "/c", "echo", "%LOCALAPPDATA%"], check=True,
                           capture_output=True, text=True, env=wine_env()).stdout.strip()
    return pathlib.Path(subprocess.run(["winepath", "-u", shown], check=True, capture_output=True,
                                       text=True, env=wine_env()).stdout.strip())


def test_the_zips_start_script_runs_the_service_with_the_files_beside_it(tmp_path):
    package = next(WINDOWS_BUILD.glob("photo-scorer-*-windows-x64"))
    port = free_port()
    cache = tmp_path / "service-scores.sqlite"
    env = wine_env(PHOTO_SCORER_PORT=str(port), PHOTO_SCORER_CACHE=winepath(cache))
    script = subprocess.Popen(["wine", "cmd", "/c", winepath(package / "photo-scorer-service.cmd")],
                              env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 120
        health = None
        while time.monotonic() < deadline and health is None:
            try:
                conn = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
                conn.request("GET", "/health")
                health = conn.getresponse().read()
            except OSError:
                time.sleep(0.5)
        assert health == b"ok"
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
        conn.request("GET", "/model")
        model = json.loads(conn.getresponse().read())
        assert model["path"].endswith("demo-quality.onnx") and model["fits"]
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
        conn.request("POST", "/shutdown")
        assert conn.getresponse().status == 200
        script.wait(60)
    finally:
        if script.poll() is None:
            script.kill()
    assert cache.is_file()
    log = (wine_local_app_data() / "photo-scorer" / "service.log").read_text("utf-8")
    assert f"listening on 127.0.0.1:{port}" in log
