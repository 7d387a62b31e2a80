"""The score cache through the real binary: rows persist across restarts, the
cache path's options reach SQLite, and failures of the cache file show at
start-up or as misses, never in a reply."""
import base64
import shutil
import sqlite3

import pytest

import log_lines
from conftest import FIXTURES, ORT_LIBRARY, ROOT, score_photos

MODEL = FIXTURES / "models" / "first10.onnx"
PHOTO = base64.b64encode((ROOT / "tests" / "reference" / "rgb_600x400.jpg").read_bytes()).decode()


def service_args(cache):
    return ["-port", "0", "-model", str(MODEL), "-lib", ORT_LIBRARY, "-cache", str(cache)]


def score(service, photos):
    return score_photos(service, [(pid, PHOTO, mtime) for pid, mtime in photos])


def rows(path):
    with sqlite3.connect(path) as db:
        return db.execute("SELECT lr_uuid, file_mtime, typeof(score) FROM scores "
                          "ORDER BY lr_uuid").fetchall()


def test_scores_survive_a_restart(start_service, tmp_path):
    cache = tmp_path / "new" / "folders" / "cache.db"
    first = start_service(service_args(cache))
    [(_, fresh, cached)] = score(first, [("IMG_1", 100)])
    assert not cached
    assert score(first, [("IMG_1", 100)]) == [("IMG_1", fresh, True)]
    first.stop()

    second = start_service(service_args(cache))
    assert score(second, [("IMG_1", 100), ("img_1", 100)]) == [
        ("IMG_1", fresh, True), ("img_1", fresh, False)]
    # Any other time, earlier or later, is scored again and replaces the row.
    assert score(second, [("IMG_1", 99)]) == [("IMG_1", fresh, False)]
    assert score(second, [("IMG_1", 100)]) == [("IMG_1", fresh, False)]
    assert rows(cache) == [("IMG_1", 100, "real"), ("img_1", 100, "real")]


def test_bare_cache_name_is_made_in_the_working_folder(start_service, tmp_path):
    service = start_service(service_args("scores.db"), cwd=tmp_path)
    score(service, [("a", 1)])
    assert sorted(p.name for p in tmp_path.iterdir()) == ["scores.db"]
    assert rows(tmp_path / "scores.db") == [("a", 1, "real")]


def test_rows_written_by_another_program(start_service, tmp_path):
    cache = tmp_path / "cache.db"
    with sqlite3.connect(cache) as db:
        # A table of the same name is used as it stands, whatever its column types.
        db.execute("CREATE TABLE scores (lr_uuid PRIMARY KEY, file_mtime, score, scored_at)")
        db.executemany("INSERT INTO scores VALUES (?, ?, ?, 0)", [
            ("integer", 5, 7), ("null", 5, None), ("word", 5, "abc"),
            ("real_time", 5.5, 7), ("text_nan", 5, "nan"), ("huge", 5, 1e300)])
    service = start_service(service_args(cache))
    results = score(service, [(pid, 5) for pid in
                              ["integer", "null", "word", "real_time", "text_nan", "huge"]])
    assert results[0] == ("integer", 7, True)
    fresh = results[1][1]
    assert results[1:] == [(pid, fresh, False) for pid in
                           ["null", "word", "real_time", "text_nan", "huge"]]
    assert rows(cache) == [("huge", 5, "real"), ("integer", 5, "integer"), ("null", 5, "real"),
                           ("real_time", 5, "real"), ("text_nan", 5, "real"),
                           ("word", 5, "real")]


def test_lock_of_another_program_costs_a_score_not_a_reply(start_service, tmp_path):
    cache = tmp_path / "cache.db"
    # Without a wait for locks, as the path may ask; the default wait has tests of its own.
    service = start_service(service_args(f"{cache}?_pragma=busy_timeout(0)"))
    [(_, fresh, _)] = score(service, [("p", 1)])
    other = sqlite3.connect(cache, isolation_level=None)
    other.execute("BEGIN EXCLUSIVE")
    # The lookup misses and the store fails at once; the reply is whole.
    assert score(service, [("p", 1), ("q", 1)]) == [("p", fresh, False), ("q", fresh, False)]
    other.execute("COMMIT")
    other.close()
    assert score(service, [("p", 1), ("q", 1)]) == [("p", fresh, True), ("q", fresh, False)]
    assert score(service, [("q", 1)]) == [("q", fresh, True)]


def test_read_only_cache_answers_but_never_stores(start_service, tmp_path):
    first = start_service(service_args(tmp_path / "cache.db"))
    [(_, fresh, _)] = score(first, [("old", 1)])
    first.stop()
    # Tests run as root, who may write any file, so SQLite is asked for read-only.
    service = start_service(service_args("file:cache.db?mode=ro"), cwd=tmp_path)
    assert score(service, [("old", 1), ("new", 1)]) == [("old", fresh, True), ("new", fresh, False)]
    assert score(service, [("new", 1)]) == [("new", fresh, False)]
    assert rows(tmp_path / "cache.db") == [("old", 1, "real")]


def failures(service):
    return [m for m in service.log() if m.startswith(
        (log_lines.CACHE_LOOKUP_FAILED_FOR, log_lines.CACHE_STORE_FAILED_FOR))]


def move_another_cache_over(cache):
    other = cache.parent.parent / "other.db"
    with sqlite3.connect(other) as db:
        db.execute("CREATE TABLE scores (lr_uuid TEXT PRIMARY KEY, file_mtime INTEGER, "
                   "score REAL, scored_at INTEGER)")
        db.execute("INSERT INTO scores VALUES ('other', 1, 7.5, 0)")
    other.rename(cache)


# Each way to forget the scores of a running service; "other" is the row of another
# cache file moved over the path, when there is one.
@pytest.mark.parametrize("replace, other", [
    (lambda cache: cache.unlink(), None),
    (lambda cache: shutil.rmtree(cache.parent), None),
    (move_another_cache_over, ("other", 7.5, True)),
], ids=["file_deleted", "folder_deleted", "replaced_by_another_cache"])
def test_cache_file_deleted_while_serving_is_made_anew(start_service, tmp_path, replace, other):
    cache = tmp_path / "scores" / "cache.db"
    service = start_service(service_args(cache))
    [(_, fresh, cached)] = score(service, [("p", 1)])
    assert not cached
    assert score(service, [("p", 1)]) == [("p", fresh, True)]

    replace(cache)
    assert score(service, [("p", 1), ("other", 1)]) == [
        ("p", fresh, False), other or ("other", fresh, False)]
    assert score(service, [("p", 1)]) == [("p", fresh, True)]
    assert rows(cache) == [("other", 1, "real"), ("p", 1, "real")]
    service.stop()  # every line is read
    assert service.log().count(log_lines.cache_reopened(cache)) == 1
    assert failures(service) == []


def test_cache_path_that_cannot_be_opened_again_is_tried_at_each_request(start_service, tmp_path):
    cache = tmp_path / "scores" / "cache.db"
    service = start_service(service_args(cache))
    [(_, fresh, _)] = score(service, [("p", 1)])
    shutil.rmtree(cache.parent)
    cache.parent.write_text("in the way")
    # The file still open answers, but stores into it fail and are logged.
    assert score(service, [("p", 1), ("q", 1)]) == [("p", fresh, True), ("q", fresh, False)]
    service.wait_log(log_lines.cache_store_failed("q"))
    cache.parent.unlink()
    assert score(service, [("p", 1), ("q", 1)]) == [("p", fresh, False), ("q", fresh, False)]
    assert rows(cache) == [("p", 1, "real"), ("q", 1, "real")]
    service.stop()
    assert [m for m in service.log() if m.startswith("cache")] == [
        log_lines.cache_reopen_failed(cache, f"mkdir {cache.parent}: Not a directory"),
        log_lines.cache_store_failed("q", "attempt to write a readonly database (1032)"),
        log_lines.cache_reopened(cache),
    ]


def test_pragma_option_reaches_the_named_file(start_service, tmp_path):
    service = start_service(service_args(f"{tmp_path}/cache.db?_pragma=journal_mode%3DWAL"))
    score(service, [("a", 1)])
    with sqlite3.connect(tmp_path / "cache.db") as db:
        assert db.execute("PRAGMA journal_mode").fetchone() == ("wal",)
    assert rows(tmp_path / "cache.db") == [("a", 1, "real")]


@pytest.mark.parametrize("setup, cache, message", [
    ("not_a_database", "cache.db", "file is not a database (26)"),
    ("folder", "cache.db", "unable to open database file (14)"),
    ("read_only_without_table", "file:cache.db?mode=ro",
     "attempt to write a readonly database (8)"),
    ("none", "cache.db?vfs=unix&vfs=unix-none",
     "conflicting vfs query parameters: [unix unix-none]"),
    ("none", "cache.db?_txlock=later", 'unknown _txlock "later"'),
    ("none", "cache.db?_time_format=unix", 'unknown _time_format "unix"'),
    ("file_in_the_way", "plain/sub/cache.db", "mkdir plain: Not a directory"),
])
def test_cache_that_cannot_open_stops_start_up(run_binary, tmp_path, setup, cache, message):
    target = tmp_path / "cache.db"
    if setup == "not_a_database":
        target.write_bytes(b"not a database\n" * 300)
    elif setup == "folder":
        target.mkdir()
    elif setup == "read_only_without_table":
        with sqlite3.connect(target) as db:
            db.execute("CREATE TABLE other (x)")
    elif setup == "file_in_the_way":
        (tmp_path / "plain").write_text("x")
    before = {p.name: (p.read_bytes() if p.is_file() else None) for p in tmp_path.iterdir()}
    status, stderr = run_binary(service_args(cache), cwd=tmp_path)
    assert status == 1
    lines = [log_lines.message(line) for line in stderr.splitlines()]
    assert lines == [f"cache init: {message}"]
    after = {p.name: (p.read_bytes() if p.is_file() else None) for p in tmp_path.iterdir()}
    if setup != "none":
        assert after == before
