""""/score" through the real binary: which bodies are read and how, the reply's
JSON, and the two passes over the cache and the scorer."""
import base64
import json
import sqlite3

import pytest

import log_lines
from conftest import FIXTURES, ORT_LIBRARY, ROOT

MODELS = FIXTURES / "models"
PHOTO = base64.b64encode((ROOT / "tests" / "reference" / "rgb_600x400.jpg").read_bytes()).decode()
OTHER_PHOTO = base64.b64encode(
    (ROOT / "tests" / "reference" / "gray_333x517.jpg").read_bytes()).decode()
ERROR_HEADERS = {"Content-Type": "text/plain; charset=utf-8", "X-Content-Type-Options": "nosniff"}


def args(tmp_path, model="/nonexistent/model.onnx"):
    return ["-model", str(model), "-lib", ORT_LIBRARY, "-cache", str(tmp_path / "scores.db")]


def post(service, body):
    if isinstance(body, str):
        body = body.encode()
    return service.request("POST", "/score", body=body,
                           headers={"Content-Type": "application/json"})


def results(service, photos):
    status, _, body = post(service, json.dumps({"photos": photos}))
    assert status == 200, body
    return [(r["id"], r["score"], r["cached"]) for r in json.loads(body)["results"]]


@pytest.fixture
def service(start_service, tmp_path):
    """No model can be opened: every photo that reaches the scorer fails."""
    return start_service(args(tmp_path))


@pytest.fixture
def scoring(start_service, tmp_path):
    """A tiny model whose scores are finite and depend on the photo."""
    return start_service(args(tmp_path, MODELS / "first10.onnx"))


@pytest.mark.parametrize("body, reply", [
    ("{}", '{"results":[]}\n'),
    ("null", '{"results":[]}\n'),
    (' \n{"photos":[]}', '{"results":[]}\n'),
    ('{"photos":null}', '{"results":[]}\n'),
    # Only the first value counts; what follows is never looked at.
    ('{"photos":[]} {"photos":[{"id":"x"}]}', '{"results":[]}\n'),
    (b'{"photos":[]}\xff\xfe garbage', '{"results":[]}\n'),
    ('{"photos":[null]}', '{"results":[{"id":"","score":0,"cached":false}]}\n'),
    # Keys match exactly, then without regard to case; unknown keys are ignored.
    ('{"Photos":[{"ID":"k","JPEG_B64":"a b","extra":[1,{"x":2}]}]}',
     '{"results":[{"id":"k","score":0,"cached":false}]}\n'),
    # Ignored values may hold numbers that no number type can.
    ('{"photos":[],"size":123456789012345678901234567890,"ratio":1e999}', '{"results":[]}\n'),
    # A later key decodes over the earlier value.
    ('{"photos":[{"id":"a"}],"photos":[{"jpeg_b64":"!"}]}',
     '{"results":[{"id":"a","score":0,"cached":false}]}\n'),
    ('{"photos":[{"id":"a<b>&c\\u2028\\ud83d\\ude00"}]}',
     '{"results":[{"id":"a\\u003cb\\u003e\\u0026c\\u2028\U0001F600","score":0,"cached":false}]}\n'),
    (b'{"photos":[{"id":"bad\xffbyte"}]}',
     '{"results":[{"id":"bad\ufffdbyte","score":0,"cached":false}]}\n'),
    ('{"photos":[{"id":"t","file_mtime":-9223372036854775808}]}',
     '{"results":[{"id":"t","score":0,"cached":false}]}\n'),
])
def test_bodies_that_are_read(service, body, reply):
    status, headers, got = post(service, body)
    assert (status, headers["Content-Type"]) == (200, "application/json")
    assert got.decode() == reply


@pytest.mark.parametrize("body", [
    "", "   ", "[]", '"photos"', "42", "{", '{"photos":{}}', '{"photos":[1]}',
    '{"photos":[{"id":5}]}', '{"photos":[{"jpeg_b64":true}]}',
    '{"photos":[{"file_mtime":1.5}]}', '{"photos":[{"file_mtime":1e3}]}',
    '{"photos":[{"file_mtime":"1"}]}', '{"photos":[{"file_mtime":9223372036854775808}]}',
    '{"photos":[{"id":"tab\tinside"}]}', '{"photos":[],}',
])
def test_bodies_that_are_not_read_get_400(service, body):
    status, headers, got = post(service, body)
    assert (status, got) == (400, b"bad request\n")
    assert {name: headers[name] for name in ERROR_HEADERS} == ERROR_HEADERS
    assert not any(log_lines.SCORE_ERROR_FOR in line for line in service.log())


def test_photo_that_is_not_base64_fails_quietly(service):
    assert results(service, [{"id": "spaced", "jpeg_b64": "aGVs bG8="}]) == [
        ("spaced", 0, False)]
    assert not any("spaced" in line for line in service.log())


def test_photo_that_is_not_a_jpeg_fails_with_one_log_line(service):
    not_jpeg = base64.b64encode(b"hello, not a photo").decode()
    assert results(service, [{"id": "text", "jpeg_b64": not_jpeg}]) == [("text", 0, False)]
    service.wait_log(log_lines.score_error("text"))
    assert sum(log_lines.score_error("text") in line for line in service.log()) == 1


def test_control_characters_of_an_id_are_escaped_in_its_log_line(service):
    # A newline would forge a line of its own; ESC and the C1 control NEL would reach
    # the terminal that shows the log.
    forged = "x\n2026/12/15 06:40:30 listening on 127.0.0.1:1\x1b[2J\u0085"
    not_jpeg = base64.b64encode(b"hello, not a photo").decode()
    assert results(service, [{"id": forged, "jpeg_b64": not_jpeg}]) == [(forged, 0, False)]
    escaped = "x\\x0a2026/12/15 06:40:30 listening on 127.0.0.1:1\\x1b[2J\\u0085"
    service.wait_log(log_lines.score_error(escaped))
    lines = service.log()
    assert sum(log_lines.score_error(escaped) in line for line in lines) == 1
    assert log_lines.listening("127.0.0.1:1") not in lines
    assert not any(ch in line for line in lines for ch in "\x1b\x85\r")


def test_id_over_the_limit_is_answered_but_never_scored_or_stored(scoring, tmp_path):
    long_id = "p" * (16 * 1024 + 1)
    status, _, body = post(scoring, json.dumps({"photos": [
        {"id": long_id, "file_mtime": 1, "jpeg_b64": PHOTO},
        {"id": "next", "file_mtime": 1, "jpeg_b64": PHOTO}]}))
    assert status == 200
    [too_long, following] = json.loads(body)["results"]
    assert too_long == {"id": long_id, "score": 0, "cached": False}
    assert following["score"] != 0
    line = scoring.wait_log(log_lines.score_error("p" * 256 + "..."))
    assert line == log_lines.score_error("p" * 256 + "...", "id too long: 16385 bytes, at most 16384")
    with sqlite3.connect(tmp_path / "scores.db") as db:
        assert db.execute("select lr_uuid from scores").fetchall() == [("next",)]


def test_failed_photos_never_fail_the_request(service):
    got = results(service, [{"id": "a", "jpeg_b64": PHOTO, "file_mtime": 1},
                            {"id": "b", "jpeg_b64": "***"},
                            {"id": "c", "jpeg_b64": ""}])
    assert got == [("a", 0, False), ("b", 0, False), ("c", 0, False)]
    service.wait_log(log_lines.score_error("c"))


def test_cache_hits_misses_and_changed_files(scoring, tmp_path):
    [(_, first, cached)] = results(scoring, [{"id": "p", "jpeg_b64": PHOTO, "file_mtime": 10}])
    assert cached is False and first != 0

    # Same file time: answered from the cache, its text never looked at.
    for text in (PHOTO, "", "not base64 at all"):
        assert results(scoring, [{"id": "p", "jpeg_b64": text, "file_mtime": 10}]) == [
            ("p", first, True)]

    # Another file time: scored again and stored over the old row.
    [(_, second, cached)] = results(
        scoring, [{"id": "p", "jpeg_b64": OTHER_PHOTO, "file_mtime": 11}])
    assert cached is False and second not in (0, first)
    with sqlite3.connect(tmp_path / "scores.db") as db:
        assert db.execute("SELECT file_mtime FROM scores").fetchall() == [(11,)]


def test_same_id_twice_is_scored_twice_and_the_last_is_kept(scoring, tmp_path):
    got = results(scoring, [{"id": "twin", "jpeg_b64": PHOTO, "file_mtime": 1},
                            {"id": "twin", "jpeg_b64": OTHER_PHOTO, "file_mtime": 2},
                            {"id": "solo", "jpeg_b64": PHOTO, "file_mtime": 1}])
    assert [cached for _, _, cached in got] == [False, False, False]
    assert got[0][1] == got[2][1] != got[1][1]
    assert results(scoring, [{"id": "twin", "jpeg_b64": "", "file_mtime": 2}]) == [
        ("twin", got[1][1], True)]


def test_lookups_all_come_before_scoring(scoring):
    # The first photo's score is stored during the second pass, after every
    # lookup was made: its twin later in the same request is scored, not a hit.
    got = results(scoring, [{"id": "d", "jpeg_b64": PHOTO, "file_mtime": 5},
                            {"id": "d", "jpeg_b64": PHOTO, "file_mtime": 5}])
    assert [cached for _, _, cached in got] == [False, False]


def test_score_that_is_not_finite_answers_zero_and_stores_nothing(start_service, tmp_path):
    service = start_service(args(tmp_path, MODELS / "nonfinite.onnx"))
    assert results(service, [{"id": "inf", "jpeg_b64": PHOTO, "file_mtime": 1}]) == [
        ("inf", 0, False)]
    assert (service.wait_log(log_lines.score_error("inf")) ==
            log_lines.score_error("inf", "non-finite score"))
    with sqlite3.connect(tmp_path / "scores.db") as db:
        assert db.execute("SELECT COUNT(*) FROM scores").fetchone() == (0,)
