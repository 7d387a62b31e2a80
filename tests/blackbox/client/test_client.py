"""The client against the real service: photo-scorer-client started as a user would."""
import csv
import io
import json
import os
import pathlib
import shutil
import signal
import socket
import sqlite3
import subprocess
import time

import pytest

import log_lines
from conftest import BUILD, FIXTURES, GOOD, ORT_LIBRARY, PHOTOS, ROOT, copies_of_one_photo

CLIENT = BUILD / "photo-scorer-client"
MODEL = ROOT / "models" / "demo-quality.onnx"


def run_client(args, timeout=120, client=CLIENT, env=None):
    done = subprocess.run([str(client), *[str(a) for a in args]], stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=timeout, env=env)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


def own_service(cache):
    return ["--model", MODEL, "--lib", ORT_LIBRARY, "--cache", cache]


def by_path(report):
    return {pathlib.Path(p["path"]).relative_to(report["root"]).as_posix(): p
            for p in report["photos"]}


def scored_json(args, root):
    code, out, err = run_client([*args, "--format", "json", root])
    assert out, err
    report = json.loads(out)
    report["root"] = str(root.resolve())
    return code, by_path(report), report["summary"], err


@pytest.fixture
def album(tmp_path):
    folder = tmp_path / "album"
    shutil.copytree(PHOTOS / "album", folder)
    return folder


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def test_folder_with_good_damaged_and_other_files(album, tmp_path):
    (album / "broken.jpg").symlink_to(album / "gone.jpg")
    cache = tmp_path / "cache" / "scores.sqlite"
    code, photos, summary, err = scored_json(own_service(cache), album)

    assert code == 1, err
    assert sorted(photos) == ["broken.jpg", "damaged.jpg", "empty.jpg", *sorted(GOOD)]
    for name in GOOD:
        assert 1 <= photos[name]["score"] <= 10
        assert photos[name]["cached"] is False
        assert "error" not in photos[name]
    # Failed photos carry no score and say why: the service's log line, or the read error.
    for name in ["damaged.jpg", "empty.jpg", "broken.jpg"]:
        assert photos[name]["score"] is None
        assert photos[name]["error"]
    assert photos["broken.jpg"]["error"] == "cannot read: No such file or directory"
    assert photos["damaged.jpg"]["error"] != "the service could not score it"
    assert summary["scored"] == 3 and summary["cached"] == 0 and summary["failed"] == 3
    assert "scored 3, from cache 0, failed 3" in err

    # Only the good photos were stored, under their canonical paths and times in ns.
    with sqlite3.connect(cache) as db:
        rows = dict(db.execute("select lr_uuid, file_mtime from scores").fetchall())
    assert rows == {str(album.resolve() / name): (album / name).stat().st_mtime_ns
                    for name in GOOD}


def test_second_run_is_all_cached_and_a_touched_photo_is_scored_again(good_album, tmp_path):
    cache = tmp_path / "scores.sqlite"
    code, first, summary, err = scored_json(own_service(cache), good_album)
    assert code == 0, err
    assert summary["scored"] == 3

    code, second, summary, err = scored_json(own_service(cache), good_album)
    assert code == 0, err
    assert (summary["scored"], summary["cached"], summary["failed"]) == (0, 3, 0)
    for name in GOOD:
        assert second[name] == {**first[name], "cached": True}

    touched = good_album / "two.JPEG"
    stamp = touched.stat().st_mtime_ns + 1_000_000_000
    os.utime(touched, ns=(stamp, stamp))
    code, third, summary, err = scored_json(own_service(cache), good_album)
    assert code == 0, err
    assert third["two.JPEG"]["cached"] is False
    assert third["two.JPEG"]["score"] == first["two.JPEG"]["score"]
    assert third["one.jpg"]["cached"] is True
    assert (summary["scored"], summary["cached"]) == (1, 2)


def test_names_that_are_not_utf8_keep_their_own_scores(tmp_path):
    # Two different photos with the same time, named apart only by bytes that are not
    # UTF-8 (as old Latin-1 names are): the second run must not give one the other's score.
    folder = tmp_path / "latin1"
    folder.mkdir()
    sharp, dark = os.fsencode(folder) + b"/caf\xe9.jpg", os.fsencode(folder) + b"/caf\xe8.jpg"
    shutil.copy(FIXTURES / "client_photos" / "scene" / "sharp.jpg", sharp)
    shutil.copy(FIXTURES / "client_photos" / "scene" / "dark.jpg", dark)
    stamp = os.stat(sharp).st_mtime_ns
    os.utime(dark, ns=(stamp, stamp))
    args = [*own_service(tmp_path / "c.sqlite"), "--format", "json", folder]
    runs = []
    for _ in range(2):
        code, out, err = run_client(args)
        assert code == 0, err
        runs.append(sorted((p["score"], p["cached"]) for p in json.loads(out)["photos"]))
    assert runs[0][0][0] != runs[0][1][0]
    assert runs[1] == [(score, True) for score, _ in runs[0]]


def test_parallel_requests_store_every_score(tmp_path):
    # Many requests in flight at once must not cost cache stores: the second run finds
    # every photo in the cache.
    folder = copies_of_one_photo(tmp_path, 120)
    args = [*own_service(tmp_path / "c.sqlite"), "--jobs", "4", "--batch", "2"]
    code, _, summary, err = scored_json(args, folder)
    assert code == 0, err
    assert summary["scored"] == 120
    code, _, summary, err = scored_json(args, folder)
    assert code == 0, err
    assert (summary["scored"], summary["cached"]) == (0, 120)


def test_table_lists_best_first_with_summary(good_album, tmp_path):
    code, out, err = run_client([*own_service(tmp_path / "c.sqlite"), good_album])
    assert code == 0, err
    lines = out.splitlines()
    assert lines[0] == " score  cached  path"
    rows = [line.split(None, 2) for line in lines[1:4]]
    scores = [float(score) for score, _, _ in rows]
    assert scores == sorted(scores, reverse=True)
    assert {cached for _, cached, _ in rows} == {"no"}
    assert sorted(path for _, _, path in rows) == sorted(
        str(good_album.resolve() / name) for name in GOOD)
    assert lines[4].startswith("scored 3, from cache 0, failed 0, elapsed ")
    assert len(lines) == 5


def test_running_service_in_csv(start_service, album, tmp_path):
    service = start_service(["--model", str(MODEL), "--lib", ORT_LIBRARY,
                             "--cache", str(tmp_path / "c.sqlite")])
    args = ["--server", f"127.0.0.1:{service.port}", "--format", "csv", "--batch", "2",
            "--jobs", "3"]
    code, out, err = run_client([*args, album])
    assert code == 1, err
    rows = list(csv.DictReader(io.StringIO(out)))
    assert list(rows[0].keys()) == ["score", "cached", "path", "error"]
    assert [pathlib.Path(r["path"]).name for r in rows[-2:]] == ["damaged.jpg", "empty.jpg"]
    assert all(r["score"] == "" and r["cached"] == "false" for r in rows[-2:])
    good = rows[:-2]
    assert len(good) == 3
    assert all(1 <= float(r["score"]) <= 10 and r["cached"] == "false" for r in good)
    # The client leaves a service it did not start running, and its log tells why the
    # damaged photo failed.
    assert service.proc.poll() is None
    assert service.wait_log(log_lines.score_error(album.resolve() / "damaged.jpg"))
    first = {r["path"]: r["score"] for r in good}
    one = str(album.resolve() / "one.jpg")
    code, out, err = run_client([*args, album / "one.jpg"])
    assert code == 0, err
    assert out.splitlines()[1].split(",")[0] == first[one]


def test_server_pointing_at_nothing():
    port = free_port()
    code, out, err = run_client(["--server", f"127.0.0.1:{port}", PHOTOS / "album"])
    assert code == 1
    assert out == ""
    assert f"cannot reach the service at 127.0.0.1:{port}: Connection refused" in err


def test_missing_paths_are_reported_and_the_other_photos_are_scored(good_album, tmp_path):
    missing = [tmp_path / "nowhere", tmp_path / "gone.jpg"]
    code, photos, summary, err = scored_json(
        [*own_service(tmp_path / "c.sqlite"), missing[0], good_album, missing[1]], good_album)
    assert code == 1
    assert sorted(photos) == sorted(GOOD)
    assert all(1 <= p["score"] <= 10 for p in photos.values())
    assert (summary["scored"], summary["failed"]) == (3, 0)
    for path in missing:
        assert err.count(f"'{path}'") == 1
        assert f"photo-scorer-client: cannot access '{path}': No such file or directory\n" in err


def test_service_that_cannot_start_shows_its_log(good_album, tmp_path):
    code, out, err = run_client(["--model", MODEL, "--lib", tmp_path / "no-such-lib.so",
                                 "--cache", tmp_path / "c.sqlite", good_album])
    assert code == 1
    assert out == ""
    assert "photo-scorer-client: the service did not start (exit status 1); its log:" in err
    assert "scorer init: " in err


def test_model_that_cannot_load_stops_the_run_before_any_photo_and_says_why(good_album,
                                                                              tmp_path):
    model = tmp_path / "not-a-model.onnx"
    model.write_bytes(b"not a model")
    cache = tmp_path / "c.sqlite"
    code, out, err = run_client(["--model", model, "--lib", ORT_LIBRARY, "--cache", cache,
                                 "--format", "json", "--write-xmp", good_album])
    assert code == 1
    assert out == ""
    [line] = err.splitlines()
    assert line.startswith(f"photo-scorer-client: the model '{model}' could not be loaded: ")
    assert len(line) > len(f"photo-scorer-client: the model '{model}' could not be loaded: ")
    assert scored_rows(cache) == 0
    assert not list(good_album.rglob("*.xmp"))


def test_service_model_line_is_not_shown_as_an_error(good_album, tmp_path):
    # The service's line about its model is for its log, not for the user of the client.
    code, photos, summary, err = scored_json(
        ["--model", MODEL, "--lib", ORT_LIBRARY, "--cache", tmp_path / "c.sqlite"], good_album)
    assert code == 0, err
    assert all(1 <= photos[name]["score"] <= 10 for name in GOOD)
    assert "service:" not in err and log_lines.MODEL_LINE not in err


def test_wrong_command_line_and_help():
    code, out, err = run_client(["--format", "xml", "--server", "127.0.0.1:1", "x"])
    assert code == 2
    assert err == ("photo-scorer-client: --format wants table, csv or json, not 'xml'\n"
                   "Try 'photo-scorer-client --help' for more information.\n")
    code, out, err = run_client(["--help"])
    assert code == 0 and err == ""
    assert out.startswith("Usage: photo-scorer-client [OPTION]... PATH...\n")


def children_of(pid):
    children = []
    for task in pathlib.Path(f"/proc/{pid}/task").iterdir():
        children += [int(c) for c in (task / "children").read_text().split()]
    return children


def scored_rows(cache):
    try:
        with sqlite3.connect(f"file:{cache}?mode=ro", uri=True, timeout=0.1) as db:
            return db.execute("select count(*) from scores").fetchone()[0]
    except sqlite3.Error:
        return 0


def test_interrupt_mid_run_stops_the_service_it_started(tmp_path):
    folder = copies_of_one_photo(tmp_path, 400)
    cache = tmp_path / "c.sqlite"
    client = subprocess.Popen([str(CLIENT), *map(str, own_service(cache)), "--jobs", "1",
                               "--batch", "1", str(folder)],
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE)
    try:
        deadline = time.monotonic() + 60
        service_pid = None
        while time.monotonic() < deadline and (service_pid is None or not scored_rows(cache)):
            children = children_of(client.pid)
            service_pid = children[0] if children else service_pid
            time.sleep(0.02)
        assert service_pid is not None and scored_rows(cache), "no photo was scored"
        client.send_signal(signal.SIGINT)
        out, err = client.communicate(timeout=30)
    finally:
        if client.poll() is None:
            client.kill()
    assert client.returncode == 128 + signal.SIGINT, err
    assert err.endswith(b"photo-scorer-client: interrupted\n")
    # The photos scored before the interrupt are listed, with the summary below them.
    lines = out.decode().splitlines()
    assert lines[0] == " score  cached  path"
    assert 1 <= len(lines) - 2 < 400
    assert lines[-1].startswith(f"scored {len(lines) - 2}, from cache 0, failed 0, elapsed ")
    assert not pathlib.Path(f"/proc/{service_pid}").exists()
