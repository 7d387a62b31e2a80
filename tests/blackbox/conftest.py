"""Shared fixtures of the black-box suite: the real binary, started on port 0.

The build folder comes from PHOTO_SCORER_BUILD (set by CTest), else ./build.
"""
import errno
import http.client
import json
import os
import pathlib
import select
import shutil
import subprocess
import threading
import time

import pytest

import log_lines

ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD = pathlib.Path(os.environ.get("PHOTO_SCORER_BUILD", ROOT / "build"))
FIXTURES = pathlib.Path(os.environ.get("FIXTURES_DIR", BUILD / "fixtures"))
# The client's photo folders, and the photos in them that score.
PHOTOS = FIXTURES / "client_photos"
GOOD = ["one.jpg", "two.JPEG", "nested/three.jpg"]
ORT_LIBRARY = os.environ.get("ORT_LIBRARY", "")
BINARY = BUILD / "photo-scorer"


class Service:
    """One running photo-scorer process and the lines it has logged."""

    def __init__(self, args, cwd=None, env=None, prefix=()):
        """`prefix` is a command that runs the binary, such as prlimit and its options."""
        self.proc = subprocess.Popen(
            [*prefix, str(BINARY), *args], cwd=cwd, env=env,
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.lines = []
        self._lock = threading.Lock()
        self._listening = threading.Event()
        self.port = None
        self._reader = threading.Thread(target=self._read_log, daemon=True)
        self._reader.start()

    def _read_log(self):
        for raw in self.proc.stderr:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            with self._lock:
                self.lines.append(line)
            marker = log_lines.listening("127.0.0.1:")
            if marker in line and self.port is None:
                self.port = int(line.split(marker, 1)[1])
                self._listening.set()
        self._listening.set()

    def wait_listening(self, timeout=30):
        self._listening.wait(timeout)
        if self.port is None:
            raise AssertionError(f"service did not start: {self.log()}")
        return self

    def log(self):
        """The messages logged so far, without their date and time prefix."""
        with self._lock:
            return [log_lines.message(line) for line in self.lines]

    def wait_log(self, text, timeout=30):
        """Waits until a logged message contains `text`; returns that message."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for message in self.log():
                if text in message:
                    return message
            time.sleep(0.02)
        raise AssertionError(f"{text!r} not logged: {self.log()}")

    def connect(self):
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=60)

    def request(self, method, path, body=None, headers=None):
        """One request on a fresh connection; returns (status, headers, body bytes)."""
        conn = self.connect()
        try:
            conn.request(method, path, body=body, headers=headers or {})
            resp = conn.getresponse()
            return resp.status, dict(resp.getheaders()), resp.read()
        finally:
            conn.close()

    def wait_exit(self, timeout=30):
        code = self.proc.wait(timeout)
        self._reader.join(timeout)
        return code

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self._reader.join(5)


@pytest.fixture(autouse=True)
def cache_home_of_the_test(tmp_path, monkeypatch):
    """Keeps the programs a test runs out of the user's ~/.cache: XDG_CACHE_HOME is a
    folder under the test's tmp_path, made by whatever writes there. A test that gives a
    program an environment of its own keeps it."""
    monkeypatch.setenv("XDG_CACHE_HOME", str(tmp_path / "user-cache"))


@pytest.fixture
def start_service():
    """Starts the binary with the given arguments; every process is killed at the end."""
    started = []

    def start(args, cwd=None, wait=True, prefix=()):
        service = Service(args, cwd=cwd, prefix=prefix)
        started.append(service)
        return service.wait_listening() if wait else service

    yield start
    for service in started:
        service.stop()


@pytest.fixture
def run_binary():
    """Runs the binary to its end; returns (exit status, stderr text)."""

    def run(args, cwd=None, timeout=30):
        done = subprocess.run([str(BINARY), *args], cwd=cwd, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=timeout)
        assert done.stdout == b"", "nothing may be written to standard output"
        return done.returncode, done.stderr.decode("utf-8", "replace")

    return run


def score_photos(service, photos):
    """POSTs (id, jpeg_b64, file_mtime) photos to /score and returns their
    (id, score, cached) results; any status but 200 fails the test."""
    body = json.dumps({"photos": [
        {"id": pid, "jpeg_b64": jpeg, "file_mtime": mtime} for pid, jpeg, mtime in photos]})
    status, _, reply = service.request("POST", "/score", body=body,
                                       headers={"Content-Type": "application/json"})
    assert status == 200, reply
    return [(r["id"], r["score"], r["cached"]) for r in json.loads(reply)["results"]]


@pytest.fixture
def good_album(tmp_path):
    """A folder of the photos that score, one of them in a subfolder."""
    folder = tmp_path / "good"
    for name in GOOD:
        (folder / name).parent.mkdir(parents=True, exist_ok=True)
        shutil.copy(PHOTOS / "album" / name, folder / name)
    return folder


def copies_of_one_photo(tmp_path, count):
    """A folder "many" of `count` copies of one photo that scores, each with a comment of
    its own after the JPEG's start, so that no two have the same bytes and none is
    recognised by its content: the same pixels and score, each scored by the model."""
    folder = tmp_path / "many"
    folder.mkdir()
    jpeg = (PHOTOS / "album" / "one.jpg").read_bytes()
    for i in range(count):
        comment = f"copy {i}".encode()
        segment = b"\xff\xfe" + (len(comment) + 2).to_bytes(2, "big") + comment
        (folder / f"p{i:04}.jpg").write_bytes(jpeg[:2] + segment + jpeg[2:])
    return folder


def peak_memory_mib(pid):
    """The process's peak resident memory so far (VmHWM), in MiB; None once it has ended."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return None


def run_with_peak_memory(argv, timeout=300):
    """Runs a program to its end; returns (exit status, stdout, stderr, peak resident
    memory in MiB). The peak is the kernel's high-water mark of the process (VmHWM in
    /proc/PID/status), read until the process ends: it covers all but the last few
    milliseconds of its life."""
    with subprocess.Popen([str(a) for a in argv], stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE) as proc:
        output = {}
        readers = [threading.Thread(target=lambda name, pipe: output.update({name: pipe.read()}),
                                    args=(name, pipe))
                   for name, pipe in (("out", proc.stdout), ("err", proc.stderr))]
        for reader in readers:
            reader.start()
        peak = 0
        deadline = time.monotonic() + timeout
        while proc.poll() is None:
            if time.monotonic() > deadline:
                proc.kill()
                raise AssertionError(f"{argv[0]} did not end within {timeout} s")
            peak = max(peak, peak_memory_mib(proc.pid) or 0)
            time.sleep(0.005)
        for reader in readers:
            reader.join()
    return proc.returncode, output["out"].decode(), output["err"].decode(), peak


def read_terminal(controller, timeout=120):
    """Everything written to the terminal whose controlling side is `controller`,
    until its other side is closed or nothing comes for `timeout` seconds."""
    shown = b""
    try:
        while select.select([controller], [], [], timeout)[0]:
            chunk = os.read(controller, 65536)
            if not chunk:
                break
            shown += chunk
    except OSError as error:
        if error.errno != errno.EIO:  # the other side closed
            raise
    return shown


def wait_served(service, timeout=30):
    """Waits until a new connection to `service` gets its /health answered."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            assert service.request("GET", "/health")[::2] == (200, b"ok")
            return
        except (ConnectionError, OSError):
            assert time.monotonic() < deadline
            time.sleep(0.05)
