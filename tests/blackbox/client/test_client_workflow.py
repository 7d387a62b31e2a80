"""The client in a photographer's workflow: its default cache, awkward folders, choosing
photos, checking a model, stopping early. photo-scorer-client is run as a user would."""
import hashlib
import http.client
import http.server
import json
import os
import pathlib
import pty
import re
import shutil
import signal
import socket
import sqlite3
import subprocess
import threading
import time

import pytest

from conftest import BUILD, FIXTURES, ORT_LIBRARY, ROOT, copies_of_one_photo, read_terminal
from test_client import CLIENT, GOOD, MODEL, PHOTOS, own_service, run_client, scored_rows

MODELS = FIXTURES / "models"


def client_env(tmp_path):
    """The environment of a user whose cache folder is under tmp_path."""
    return {**os.environ, "XDG_CACHE_HOME": str(tmp_path / "xdg")}


def run_in(args, env=None, cwd=None, timeout=120):
    done = subprocess.run([str(CLIENT), *[str(a) for a in args]], stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=timeout, env=env, cwd=cwd)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


def json_photos(out):
    return {p["path"]: p for p in json.loads(out)["photos"]}


def sha_prefix(path):
    return hashlib.sha256(pathlib.Path(path).read_bytes()).hexdigest()[:16]


# --- The default cache belongs to one model --------------------------------------

def test_default_cache_is_one_file_per_model_named_from_its_bytes(good_album, tmp_path):
    env = client_env(tmp_path)
    model = tmp_path / "model.onnx"
    shutil.copy(MODEL, model)
    args = ["--model", model, "--lib", ORT_LIBRARY, "--format", "json", good_album]

    code, out, err = run_in(args, env)
    assert code == 0, err
    first = json_photos(out)
    assert all(not p["cached"] for p in first.values())
    demo_cache = tmp_path / "xdg" / "photo-scorer" / f"scores-{sha_prefix(MODEL)}-upright.sqlite"
    assert demo_cache.exists()

    # Another model under the same name: none of the first model's scores come back.
    other = FIXTURES / "client_models" / "sharpness_only.onnx"
    shutil.copy(other, model)
    code, out, err = run_in(args, env)
    assert code == 0, err
    second = json_photos(out)
    assert all(not p["cached"] for p in second.values()), err
    assert {p["score"] for p in second.values()}.isdisjoint({p["score"] for p in first.values()})
    # Beside them the client's own file of photo contents, shared by the models.
    assert sorted(p.name for p in demo_cache.parent.iterdir()) == sorted(
        [demo_cache.name, f"scores-{sha_prefix(other)}-upright.sqlite", "photo-contents.sqlite"])

    # The first model again finds its own scores.
    shutil.copy(MODEL, model)
    code, out, err = run_in(args, env)
    assert code == 0, err
    assert json_photos(out) == {path: {**p, "cached": True} for path, p in first.items()}


def test_help_shows_the_per_model_default_cache(tmp_path):
    code, out, _ = run_in(["--help"], client_env(tmp_path))
    assert code == 0
    assert f"(default: {tmp_path}/xdg/photo-scorer/scores-HASH-upright.sqlite," in out
    assert "HASH from the model file's bytes" in out


# --- Folders: unreadable ones, links ---------------------------------------------

def deep_folder(parent, length):
    """A chain of folders under `parent` whose full path passes `length` bytes, made
    through folder descriptors since no single path may be that long."""
    fd = os.open(parent, os.O_RDONLY | os.O_DIRECTORY)
    total = len(os.fsencode(parent))
    try:
        while total <= length:
            os.mkdir("d" * 200, dir_fd=fd)
            child = os.open("d" * 200, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd = child
            total += 201
    finally:
        os.close(fd)


def test_folder_too_deep_to_search_is_skipped_and_the_run_goes_on(good_album, tmp_path):
    # A path longer than the system takes fails for root too.
    deep_folder(good_album / "nested", 4200)
    code, out, err = run_client([*own_service(tmp_path / "c.sqlite"), "--format", "json",
                                 good_album])
    assert code == 1
    assert sorted(json_photos(out)) == sorted(str(good_album.resolve() / n) for n in GOOD)
    [problem] = [line for line in err.splitlines() if "File name too long" in line]
    assert problem.startswith(f"photo-scorer-client: cannot access '{good_album}/nested/ddd")
    assert "scored 3, from cache 0, failed 0" in err


@pytest.mark.skipif(os.geteuid() == 0, reason="root may read a folder without permission")
def test_unreadable_subfolder_is_skipped_by_its_own_path(good_album, tmp_path):
    locked = good_album / "locked"
    locked.mkdir()
    shutil.copy(PHOTOS / "album" / "one.jpg", locked / "hidden.jpg")
    locked.chmod(0)
    try:
        code, out, err = run_client([*own_service(tmp_path / "c.sqlite"), "--format", "json",
                                     good_album])
    finally:
        locked.chmod(0o755)
    assert code == 1
    assert sorted(json_photos(out)) == sorted(str(good_album.resolve() / n) for n in GOOD)
    assert f"photo-scorer-client: cannot search '{locked}': Permission denied\n" in err


@pytest.fixture
def linked_album(tmp_path, good_album):
    """good/ with a link to a folder elsewhere and a link back to good/ itself."""
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    shutil.copy(PHOTOS / "scene" / "sharp.jpg", elsewhere / "far.jpg")
    (good_album / "trip").symlink_to(elsewhere)
    (good_album / "nested" / "back").symlink_to(good_album)
    return good_album


def test_links_to_folders_are_followed_only_with_follow(linked_album, tmp_path):
    base = [*own_service(tmp_path / "c.sqlite"), "--format", "json", "--relative"]
    code, out, err = run_client([*base, linked_album])
    assert code == 0, err
    assert sorted(json_photos(out)) == sorted(GOOD)

    for follow in ["-L", "--follow"]:
        code, out, err = run_client([*base, follow, linked_album])
        # The loop is told and makes the run fail, as with find -L; everything else is scored.
        assert code == 1
        assert sorted(json_photos(out)) == sorted([*GOOD, "trip/far.jpg"])
        assert (f"photo-scorer-client: not following '{linked_album}/nested/back': "
                f"it leads back to '{linked_album}'\n") in err

    code, out, _ = run_client(["--help"])
    assert "by\n                          default they are not followed" in out


# --- Choosing photos ---------------------------------------------------------------

@pytest.fixture
def scored_album(tmp_path):
    """Seven photos of known order, scored once so that later runs come from the cache."""
    folder = tmp_path / "album"
    (folder / "sub").mkdir(parents=True)
    for name in ["sharp", "blurred", "dark", "washed"]:
        shutil.copy(PHOTOS / "scene" / f"{name}.jpg", folder / "sub" / f"{name}.jpg")
    for name in GOOD:
        (folder / name).parent.mkdir(parents=True, exist_ok=True)
        shutil.copy(PHOTOS / "album" / name, folder / name)
    shutil.copy(PHOTOS / "album" / "damaged.jpg", folder / "damaged.jpg")
    args = own_service(tmp_path / "c.sqlite")
    code, out, err = run_client([*args, "--format", "json", folder])
    assert code == 1, err
    scores = {pathlib.Path(p).relative_to(folder.resolve()).as_posix(): s["score"]
              for p, s in json_photos(out).items()}
    return folder, args, scores


def test_min_top_relative_and_output_file_choose_what_is_listed(scored_album, tmp_path):
    folder, args, scores = scored_album
    best_first = sorted((name for name in scores if scores[name] is not None),
                        key=lambda name: -scores[name])
    middle = scores[best_first[3]]
    cases = [
        ([], best_first),
        (["--min", str(middle)], best_first[:4]),
        (["--top", "2"], best_first[:2]),
        (["--top", "5", "--min", str(middle)], best_first[:4]),
        (["--min", "11"], []),
    ]
    for options, expected in cases:
        code, out, err = run_client([*args, "--format", "csv", "--relative", *options, folder])
        assert code == 1, (options, err)
        rows = [line.split(",") for line in out.splitlines()[1:]]
        # The failed photo is listed whatever is chosen, after the chosen ones.
        assert [row[2] for row in rows] == [*expected, "damaged.jpg"], options
        assert "scored 0, from cache 7, failed 1" in err

    listing = tmp_path / "listing" / "best.txt"
    listing.parent.mkdir()
    code, out, err = run_client([*args, "-o", listing, "--top", "1", folder])
    assert code == 1
    assert out == ""
    lines = listing.read_text().splitlines()
    assert lines[0] == " score  cached  path"
    assert lines[1].endswith(f"yes     {folder.resolve() / best_first[0]}")
    assert lines[2].startswith("failed  -       ")
    # With the list in a file, the summary is for the person watching.
    assert len(lines) == 3
    assert "scored 0, from cache 7, failed 1" in err

    code, out, err = run_client([*args, "--output", tmp_path / "nowhere" / "x.txt", folder])
    assert code == 1 and out == ""
    assert f"cannot write '{tmp_path}/nowhere/x.txt': No such file or directory" in err


def test_relative_paths_name_a_photo_named_itself_as_given(scored_album):
    folder, args, _ = scored_album
    code, out, err = run_client([*args, "--format", "json", "--relative", folder / "sub",
                                 folder / "one.jpg"], )
    assert code == 0, err
    assert sorted(json_photos(out)) == sorted(
        ["sharp.jpg", "blurred.jpg", "dark.jpg", "washed.jpg", str(folder / "one.jpg")])


@pytest.mark.parametrize("args, message", [
    (["--min", "high"], "--min wants a score such as 6.5, not 'high'"),
    (["--top", "0"], "--top wants a whole number of at least 1, not '0'"),
    (["--server", "18999"], "--server wants HOST:PORT, such as 127.0.0.1:8080, not '18999'"),
    (["--server", "http://127.0.0.1:18999"],
     "--server wants HOST:PORT, such as 127.0.0.1:8080, not 'http://127.0.0.1:18999'"),
    (["--server", "::1:18999"], "--server wants HOST:PORT, such as 127.0.0.1:8080, not '::1:18999'"),
    (["--server", "127.0.0.1:70000"],
     "--server wants HOST:PORT, such as 127.0.0.1:8080, not '127.0.0.1:70000'"),
])
def test_malformed_choices_and_server_addresses_are_command_line_errors(args, message):
    if "--server" not in args:
        args = [*args, "--server", "127.0.0.1:1"]
    code, out, err = run_client([*args, PHOTOS / "album"])
    assert code == 2
    assert out == ""
    assert err == (f"photo-scorer-client: {message}\n"
                   "Try 'photo-scorer-client --help' for more information.\n")


def ipv6_loopback_free(port):
    try:
        with socket.socket(socket.AF_INET6) as s:
            s.bind(("::1", port))
        return True
    except OSError:
        return False


def relay(listener, target_port):
    """Forwards each connection on `listener` to 127.0.0.1:target_port, byte for byte."""
    def pump(source, sink):
        try:
            while data := source.recv(65536):
                sink.sendall(data)
        except OSError:
            pass
        finally:
            for s in (source, sink):
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

    while True:
        try:
            conn, _ = listener.accept()
        except OSError:
            return
        upstream = socket.create_connection(("127.0.0.1", target_port))
        threading.Thread(target=pump, args=(conn, upstream), daemon=True).start()
        threading.Thread(target=pump, args=(upstream, conn), daemon=True).start()


def test_ipv6_server_address_sends_a_host_header_the_service_accepts(start_service, good_album,
                                                                     tmp_path):
    service = start_service(["--model", str(MODEL), "--lib", ORT_LIBRARY,
                             "--cache", str(tmp_path / "c.sqlite")])
    # The service listens on 127.0.0.1 only: a relay on [::1] with the same port number
    # carries the client's requests to it unchanged, Host header included.
    if not ipv6_loopback_free(service.port):
        pytest.skip("no IPv6 loopback here")
    listener = socket.socket(socket.AF_INET6)
    listener.bind(("::1", service.port))
    listener.listen()
    threading.Thread(target=relay, args=(listener, service.port), daemon=True).start()
    try:
        code, out, err = run_client(["--server", f"[::1]:{service.port}", "--format", "json",
                                     good_album])
    finally:
        listener.close()
    assert code == 0, err
    assert len(json_photos(out)) == 3
    assert not any("refused" in line for line in service.log())


# --- Progress ------------------------------------------------------------------------

class StallingRelay(http.server.ThreadingHTTPServer):
    """Passes each request on to the service and its reply back, holding back for a
    while the reply to a request that carries a photo's bytes (base64 of a JPEG starts
    with "/9j/"), so that the client waits on a photo to score after its cache hits."""

    def __init__(self, service_port, stall):
        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def setup(self):
                super().setup()
                # The reply's header and body go out as two writes: no waiting between.
                self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

            def do_GET(self):
                self.relay(None)

            def do_POST(self):
                self.relay(self.rfile.read(int(self.headers["Content-Length"])))

            def relay(self, body):
                if body and b'"jpeg_b64":"/9j/' in body:
                    time.sleep(stall)
                upstream = http.client.HTTPConnection("127.0.0.1", service_port, timeout=60)
                upstream.request(self.command, self.path, body=body,
                                 headers={"Content-Type": "application/json"})
                reply = upstream.getresponse()
                data = reply.read()
                upstream.close()
                self.send_response(reply.status)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def log_message(self, *args):
                pass

        super().__init__(("127.0.0.1", 0), Handler)
        self.daemon_threads = True


def test_progress_counts_only_photos_that_need_scoring(start_service, tmp_path):
    # Hundreds of photos already in the cache, then one to score whose reply is held
    # back: while the client waits for it, the bar's rate and time left must not come
    # from the cache hits.
    cache = tmp_path / "c.sqlite"
    service = start_service(["--model", str(MODEL), "--lib", ORT_LIBRARY, "--cache", str(cache)])
    folder = tmp_path / "many"
    folder.mkdir()
    shutil.copy(PHOTOS / "album" / "one.jpg", folder / "zzz.jpg")
    rows = []
    for i in range(300):
        photo = folder / f"p{i:03}.jpg"
        photo.touch()
        rows.append((str(photo.resolve()), photo.stat().st_mtime_ns, 5.0, 0))
    with sqlite3.connect(cache) as db:
        db.executemany("insert into scores (lr_uuid, file_mtime, score, scored_at) "
                       "values (?, ?, ?, ?)", rows)
    relay = StallingRelay(service.port, stall=1.5)
    threading.Thread(target=relay.serve_forever, daemon=True).start()

    # Standard error on a terminal shows the bar, redrawn five times a second.
    controller, terminal = pty.openpty()
    client = subprocess.Popen([str(CLIENT), "--server", f"127.0.0.1:{relay.server_port}",
                               "--jobs", "1", "--batch", "1", str(folder)],
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=terminal)
    os.close(terminal)
    try:
        shown = read_terminal(controller)
    finally:
        out, _ = client.communicate(timeout=60)
        os.close(controller)
        relay.shutdown()
        relay.server_close()
    assert client.returncode == 0, shown
    assert b"scored 1, from cache 300, failed 0" in out

    bars = re.findall(rb"\] (\d+)/301  ([\d.]+) photos/s  ETA (\S+)  cached (\d+)", shown)
    waiting = [(rate, eta) for done, rate, eta, cached in bars if done == cached == b"300"]
    assert waiting, shown
    assert set(waiting) == {(b"0.0", b"--:--")}


# --- Stopping: Ctrl-C --------------------------------------------------------------

def test_interrupt_lists_the_photos_scored_so_far_in_json(tmp_path):
    folder = copies_of_one_photo(tmp_path, 1000)
    cache = tmp_path / "c.sqlite"
    client = subprocess.Popen([str(CLIENT), *map(str, own_service(cache)), "--jobs", "1",
                               "--batch", "1", "--format", "json", str(folder)],
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE)
    try:
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and not scored_rows(cache):
            time.sleep(0.02)
        client.send_signal(signal.SIGTERM)
        out, err = client.communicate(timeout=30)
    finally:
        if client.poll() is None:
            client.kill()
    assert client.returncode == 128 + signal.SIGTERM, err
    report = json.loads(out)
    listed = len(report["photos"])
    assert 0 < listed < 1000
    assert report["summary"]["scored"] == listed
    assert all(1 <= p["score"] <= 10 for p in report["photos"])
    assert re.search(rf"\nscored {listed}, from cache 0, failed 0, elapsed [\d.]+ s\n"
                     r"photo-scorer-client: interrupted\n$", err.decode())


# --- Paths that are not UTF-8 -------------------------------------------------------

def unmap_id(text):
    """The path bytes of an id: a NUL and two hex digits stand for a byte that is not UTF-8."""
    return re.sub(rb"\x00([0-9a-f]{2})", lambda m: bytes([int(m.group(1), 16)]),
                  text.encode())


def test_json_paths_keep_bytes_that_are_not_utf8_reversibly(tmp_path):
    folder = tmp_path / "latin1"
    folder.mkdir()
    photo = os.fsencode(folder) + b"/caf\xe9.jpg"
    shutil.copy(PHOTOS / "scene" / "sharp.jpg", photo)
    code, out, err = run_client([*own_service(tmp_path / "c.sqlite"), "--format", "json", folder])
    assert code == 0, err
    assert '/caf\\u0000e9.jpg"' in out
    [path] = json_photos(out)
    assert unmap_id(path) == os.fsencode(folder.resolve()) + b"/caf\xe9.jpg"
    assert os.path.exists(unmap_id(path))


# --- Checking a model, the version --------------------------------------------------

@pytest.mark.parametrize("model, fits, lines", [
    (MODEL, True, ["inputs:", "  input  float [1,3,224,224]", "outputs:",
                   "  predictions  float [1,10]",
                   'fits: yes, input "input" float [1,3,224,224], output "predictions" with 10 '
                   "ratings"]),
    (MODELS / "misnamed_input.onnx", False, ["  image  float [1,3,224,224]", "fits: no",
                                             '  it has no input named "input"']),
    (MODELS / "double_output.onnx", False, [
        "fits: no", '  its output "predictions" is double [1,10], not float [1,N]: the '
        "probabilities of the ratings 1 to N"]),
    (MODELS / "first10.onnx", False, ["fits: no", '  the score is not between 1 and 10: '
                                      '"predictions" does not hold probabilities (is the final '
                                      "softmax missing?)"]),
])
def test_check_model_lists_inputs_and_outputs_and_says_whether_it_fits(model, fits, lines):
    code, out, err = run_client(["--check-model", model, "--lib", ORT_LIBRARY])
    assert code == (0 if fits else 1), err
    assert err == ""
    assert out.startswith(f"model: {model}\ninputs:\n")
    for line in lines:
        assert line in out.splitlines(), out
    scored = re.search(r"^built-in picture \(320x240\): score (-?\d+\.\d\d)$", out, re.M)
    assert (scored is not None) == (model != MODELS / "misnamed_input.onnx"
                                    and model != MODELS / "double_output.onnx")
    if fits:
        assert 1 <= float(scored.group(1)) <= 10


@pytest.mark.parametrize("model, reason", [
    (MODELS / "half_sum.onnx", re.escape(
        "the built-in picture's \"predictions\" are not probabilities: they sum to 0.5, not 1")),
    (MODELS / "not_a_model.onnx", re.escape(
        f"Error creating dynamic session from {MODELS / 'not_a_model.onnx'}: "
        "Error creating C session: ") + ".+"),
])
def test_check_model_ends_with_fits_no_and_the_reason(model, reason):
    # The mean of ratings that sum to 0.5 lies between 1 and 10 all the same; a file that
    # is not ONNX does not load.
    code, out, err = run_client(["--check-model", model, "--lib", ORT_LIBRARY])
    assert code == 1 and err == ""
    assert out.startswith(f"model: {model}\n")
    *_, verdict, said = out.splitlines()
    assert verdict == "fits: no"
    assert re.fullmatch("  " + reason, said), out


def test_check_model_that_cannot_load(tmp_path):
    code, out, err = run_client(["--check-model", tmp_path / "none.onnx", "--lib", ORT_LIBRARY])
    assert code == 1 and out == ""
    assert err.startswith(f"photo-scorer-client: Error reading {tmp_path}/none.onnx: ")
    code, out, err = run_client(["--check-model", MODEL])
    assert code == 2
    assert "--check-model needs --lib FILE" in err


def test_version():
    code, out, err = run_client(["--version"])
    assert code == 0 and err == ""
    assert re.fullmatch(r"photo-scorer-client \d+\.\d+\.\d+\n", out)


# --- scripts/demo ---------------------------------------------------------------------

@pytest.mark.skipif(BUILD.resolve() != (ROOT / "build").resolve(),
                    reason="scripts/demo builds in build/, not in this build folder")
def test_demo_takes_a_relative_folder_from_the_callers_folder(good_album, tmp_path):
    env = client_env(tmp_path)
    done = subprocess.run([str(ROOT / "scripts" / "demo"), good_album.name], cwd=good_album.parent,
                          env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=600)
    out = done.stdout.decode()
    assert done.returncode == 0, done.stderr.decode()[-3000:]
    for name in GOOD:
        assert str(good_album.resolve() / name) in out
    assert "scored 0, from cache 3, failed 0" in out
    # The user's photos are kept in the cache of the demo's model.
    model = ROOT / "build" / "demo" / "demo-quality.onnx"
    assert (tmp_path / "xdg" / "photo-scorer" /
            f"scores-{sha_prefix(model)}-upright.sqlite").exists()
