"""Scores that stay stored: many requests storing at once, a service killed while
storing, a full file system and a lock held by another program. Every score the
service answers as new is either in the cache with its own value or logged as a
failed store."""
import base64
import errno
import http.client
import os
import random
import sqlite3
import struct
import subprocess
import threading
import time

import pytest

import log_lines
from conftest import FIXTURES, ORT_LIBRARY, score_photos

MODEL = FIXTURES / "models" / "first10.onnx"
# Small photos that the test model scores apart.
PHOTO_NAMES = ["small_420.jpg", "tiles_gray_224.jpg", "white_37x23.jpg", "black_37x23.jpg"]
PHOTOS = [base64.b64encode((FIXTURES / "jpegs" / name).read_bytes()).decode()
          for name in PHOTO_NAMES]


def service_args(cache):
    return ["-port", "0", "-model", str(MODEL), "-lib", ORT_LIBRARY, "-cache", str(cache)]


def float32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def photo_of(pid):
    """Ids end in "/N", N being the index of their photo in PHOTOS."""
    return int(pid.rsplit("/", 1)[1])


def score(service, ids, mtime=1):
    return score_photos(service, [(pid, PHOTOS[photo_of(pid)], mtime) for pid in ids])


def stored_rows(cache):
    """{id: (file_mtime, score)} of every row."""
    with sqlite3.connect(cache) as db:
        return {pid: (mtime, value) for pid, mtime, value in
                db.execute("SELECT lr_uuid, file_mtime, score FROM scores")}


def failure_lines(service, kind):
    start = {"lookup": log_lines.CACHE_LOOKUP_FAILED_FOR, "store": log_lines.CACHE_STORE_FAILED_FOR}
    return [m for m in service.log() if m.startswith(start[kind])]


@pytest.fixture
def expected_scores(start_service, tmp_path):
    """The score of each photo of PHOTOS, as the service computes it."""
    service = start_service(service_args(tmp_path / "reference.db"))
    scores = [value for _, value, _ in score(service, [f"ref/{i}" for i in range(len(PHOTOS))])]
    assert len(set(scores)) == len(PHOTOS), scores
    service.stop()
    return scores


def test_parallel_clients_on_a_default_cache_lose_no_store(start_service, tmp_path):
    cache = tmp_path / "cache.db"
    service = start_service(service_args(cache))
    answered = [[] for _ in range(8)]

    def client(number):
        for request in range(6):
            ids = [f"c{number}-r{request}-{k}/{k % len(PHOTOS)}" for k in range(8)]
            answered[number] += score(service, ids)

    threads = [threading.Thread(target=client, args=(n,)) for n in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()

    new = [(pid, value) for results in answered for pid, value, cached in results if not cached]
    assert len(new) == 8 * 6 * 8
    rows = stored_rows(cache)
    assert {pid: (1, float32(value)) for pid, value in new} == rows
    assert failure_lines(service, "store") == [] and failure_lines(service, "lookup") == []


def test_kill_during_parallel_stores_leaves_whole_rows(start_service, expected_scores, tmp_path):
    cache = tmp_path / "cache.db"
    pick = random.Random(10)
    for round_number in range(20):
        service = start_service(service_args(cache))
        answered = []
        first_reply = threading.Event()

        def client(number, service=service, round_number=round_number):
            for request in range(1000):
                ids = [f"r{round_number}-c{number}-q{request}-{k}/{(number + k) % len(PHOTOS)}"
                       for k in range(4)]
                try:
                    answered.extend(score(service, ids))
                except (OSError, http.client.HTTPException):
                    return  # the service was killed
                first_reply.set()

        threads = [threading.Thread(target=client, args=(n,)) for n in range(4)]
        for thread in threads:
            thread.start()
        assert first_reply.wait(30)
        time.sleep(pick.uniform(0, 0.05))
        service.stop()  # SIGKILL
        for thread in threads:
            thread.join(30)

        with sqlite3.connect(cache) as db:
            assert db.execute("PRAGMA integrity_check").fetchall() == [("ok",)]
        rows = stored_rows(cache)
        for pid, (mtime, value) in rows.items():
            assert (mtime, value) == (1, float32(expected_scores[photo_of(pid)])), pid
        # A reply is written after its stores, so everything answered is in.
        for pid, value, cached in answered:
            assert not cached and value == expected_scores[photo_of(pid)]
            assert pid in rows, f"round {round_number}: {pid} answered but not stored"


def test_damaged_rows_are_logged_and_replaced(start_service, expected_scores, tmp_path):
    cache = tmp_path / "cache.db"
    with sqlite3.connect(cache) as db:
        db.execute("CREATE TABLE scores (lr_uuid PRIMARY KEY, file_mtime, score, scored_at)")
        db.executemany("INSERT INTO scores VALUES (?, ?, ?, 0)", [
            ("null/0", 1, None), ("word/1", 1, "abc"), ("real_time/2", 1.5, 7),
            ("stale/3", 0, 7)])
    service = start_service(service_args(cache))
    ids = ["null/0", "word/1", "real_time/2", "stale/3", "absent/0"]
    assert score(service, ids) == [(pid, expected_scores[photo_of(pid)], False) for pid in ids]
    assert failure_lines(service, "lookup") == [
        log_lines.cache_lookup_failed("null/0", "stored score is not a finite number"),
        log_lines.cache_lookup_failed("word/1", "stored score is not a finite number"),
        log_lines.cache_lookup_failed("real_time/2", "stored file_mtime is not an integer")]
    assert stored_rows(cache) == {pid: (1, float32(expected_scores[photo_of(pid)]))
                                  for pid in ids}


@pytest.fixture
def tiny_file_system(tmp_path):
    """A 256 KB tmpfs of its own, unmounted at the end."""
    if os.geteuid() != 0:
        pytest.skip("mounting a tmpfs needs root")
    folder = tmp_path / "tiny"
    folder.mkdir()
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", str(folder)],
                             capture_output=True)
    if mounted.returncode != 0:
        pytest.skip(f"cannot mount a tmpfs here: {mounted.stderr.decode().strip()}")
    yield folder
    subprocess.run(["umount", "-l", str(folder)], check=True)


def fill(folder):
    """Writes a file into `folder` until its file system is full."""
    with open(folder / "filler", "wb", buffering=0) as filler:
        try:
            while True:
                filler.write(b"\0" * 4096)
        except OSError as error:
            assert error.errno == errno.ENOSPC


def test_cache_on_a_full_file_system(start_service, expected_scores, tiny_file_system):
    cache = tiny_file_system / "cache.db"
    service = start_service(service_args(cache))
    assert [cached for _, _, cached in score(service, ["kept/0", "kept/1"])] == [False, False]
    fill(tiny_file_system)

    ids = [f"full-{k}/{k % len(PHOTOS)}" for k in range(12)]
    results = score(service, ["kept/0", *ids, "kept/1"])
    assert results == [("kept/0", expected_scores[0], True),
                       *[(pid, expected_scores[photo_of(pid)], False) for pid in ids],
                       ("kept/1", expected_scores[1], True)]
    rows = stored_rows(cache)
    lost = [pid for pid in ids if pid not in rows]
    assert lost, "a full file system took every store"
    # The log is read on a thread of its own and may trail the reply.
    service.wait_log(log_lines.cache_store_failed(lost[-1], "database or disk is full (13)"))
    failures = failure_lines(service, "store")
    assert failures == [log_lines.cache_store_failed(pid, "database or disk is full (13)")
                        for pid in lost]
    assert failure_lines(service, "lookup") == []

    # Once there is room again, stores go in as before.
    (tiny_file_system / "filler").unlink()
    assert score(service, [lost[0]]) == [(lost[0], expected_scores[photo_of(lost[0])], False)]
    assert score(service, [lost[0]]) == [(lost[0], expected_scores[photo_of(lost[0])], True)]
    service.stop()
    with sqlite3.connect(cache) as db:
        assert db.execute("PRAGMA integrity_check").fetchall() == [("ok",)]


def hold_exclusive_lock(cache):
    other = sqlite3.connect(cache, isolation_level=None)
    other.execute("BEGIN EXCLUSIVE")
    return other


def score_in_background(service, ids):
    answer = {}
    thread = threading.Thread(target=lambda: answer.update(results=score(service, ids)))
    thread.start()
    return thread, answer


def test_lock_released_within_the_wait_costs_nothing(start_service, expected_scores, tmp_path):
    cache = tmp_path / "cache.db"
    service = start_service(service_args(cache))
    other = hold_exclusive_lock(cache)
    thread, answer = score_in_background(service, ["p/0"])
    time.sleep(1)
    other.execute("COMMIT")
    other.close()
    thread.join(30)
    assert answer["results"] == [("p/0", expected_scores[0], False)]
    assert stored_rows(cache) == {"p/0": (1, float32(expected_scores[0]))}
    assert failure_lines(service, "store") == [] and failure_lines(service, "lookup") == []


def test_lock_held_past_the_wait_loses_the_store_and_logs_it(start_service, expected_scores,
                                                             tmp_path):
    cache = tmp_path / "cache.db"
    service = start_service(service_args(cache))
    other = hold_exclusive_lock(cache)
    thread, answer = score_in_background(service, ["p/0"])
    try:
        # The lookup gives up after 5 s, then the store after another 5 s.
        service.wait_log(log_lines.cache_store_failed("p/0"))
    finally:
        other.execute("COMMIT")
        other.close()
    thread.join(30)
    assert answer["results"] == [("p/0", expected_scores[0], False)]
    locked = "database is locked (5) (SQLITE_BUSY)"
    assert failure_lines(service, "lookup") == [log_lines.cache_lookup_failed("p/0", locked)]
    assert failure_lines(service, "store") == [log_lines.cache_store_failed("p/0", locked)]
    assert stored_rows(cache) == {}
    assert score(service, ["p/0"]) == [("p/0", expected_scores[0], False)]
    assert score(service, ["p/0"]) == [("p/0", expected_scores[0], True)]
