"""Moved photos keep their scores: a photo that misses the cache by its path is
recognised by the hash of its bytes, kept by the client in photo-contents.sqlite, and
answered without running the model. The model here is a slow one, so a photo scored
again would be plain; what proves it was not is that no photo's bytes reach the
service, or that the summary counts every photo from the cache."""
import json
import pathlib
import shutil
import sqlite3
import struct

import pytest

from conftest import FIXTURES, GOOD, ORT_LIBRARY, PHOTOS
from stand_in_service import StandInService, model_reply
from test_client import run_client
from test_client_requests import PHOTO_BYTES, Relay

SLOW_MODEL = FIXTURES / "models" / "slow_softmax.onnx"


def scored(args, folder):
    """(exit status, {name below folder: photo}, (scored, cached, failed), stderr)."""
    code, out, err = run_client([*args, "--format", "json", folder])
    assert out, err
    report = json.loads(out)
    root = folder.resolve()
    photos = {pathlib.Path(p["path"]).relative_to(root).as_posix(): p for p in report["photos"]}
    summary = report["summary"]
    return code, photos, (summary["scored"], summary["cached"], summary["failed"]), err


def album(folder):
    for name in GOOD:
        (folder / name).parent.mkdir(parents=True, exist_ok=True)
        shutil.copy(PHOTOS / "album" / name, folder / name)
    return folder


def cache_rows(cache):
    with sqlite3.connect(cache) as db:
        return {row[0]: row[1:] for row in
                db.execute("SELECT lr_uuid, file_mtime, score FROM scores")}


def single(value):
    """`value` as the 32-bit float that the service scores in."""
    return struct.unpack("f", struct.pack("f", value))[0]


def content_ids(contents):
    with sqlite3.connect(contents) as db:
        return sorted(row[0] for row in db.execute("SELECT id FROM contents"))


def test_a_renamed_folder_is_answered_from_the_contents_and_its_rows_stored(tmp_path):
    cache = tmp_path / "cache" / "scores.sqlite"
    own = ["--model", SLOW_MODEL, "--lib", ORT_LIBRARY, "--cache", cache]
    before = album(tmp_path / "2026")
    code, first, counts, err = scored(own, before)
    assert (code, counts) == (0, (3, 0, 0)), err
    assert all(not p["cached"] for p in first.values())

    after = before.rename(tmp_path / "2026 Lisbon")
    code, moved, counts, err = scored(own, after)
    assert (code, counts) == (0, (0, 3, 0)), err
    assert moved == {name: {**first[name], "path": str(after.resolve() / name), "cached": True}
                     for name in GOOD}
    # The rows of the new paths were stored in the cache of the client's own service, as
    # the service stores them; the rows of the old paths stay until they are pruned.
    rows = cache_rows(cache)
    for name in GOOD:
        photo = after / name
        mtime, score = rows[str(photo.resolve())]
        assert (mtime, single(score)) == (photo.stat().st_mtime_ns,
                                          single(moved[name]["score"]))
        assert str((before / name).resolve()) in rows
    # The contents sit beside the cache and now name the new places.
    assert content_ids(cache.parent / "photo-contents.sqlite") == sorted(
        str((after / name).resolve()) for name in GOOD)

    # The service now answers them from its cache by their paths.
    code, again, counts, err = scored(own, after)
    assert (code, counts) == (0, (0, 3, 0)), err
    assert again == moved


def test_a_running_service_answers_moved_photos_without_a_photo_sent_or_its_cache_written(
        start_service, tmp_path):
    service_cache = tmp_path / "service.sqlite"
    service = start_service(["--model", str(SLOW_MODEL), "--lib", ORT_LIBRARY,
                             "--cache", str(service_cache)])
    relay = Relay(service.port)
    try:
        before = album(tmp_path / "card")
        code, first, counts, err = scored(["--server", relay.address], before)
        assert (code, counts) == (0, (3, 0, 0)), err
        photo_requests = sum(PHOTO_BYTES in body for body in relay.bodies)
        assert photo_requests >= 1
        stored = service_cache.read_bytes()

        after = before.rename(tmp_path / "archive")
        code, moved, counts, err = scored(["--server", relay.address], after)
        assert (code, counts) == (0, (0, 3, 0)), err
        assert {n: p["score"] for n, p in moved.items()} == \
            {n: p["score"] for n, p in first.items()}
        assert all(p["cached"] for p in moved.values())
        # No photo's bytes went to the service: its model cannot have run.
        assert sum(PHOTO_BYTES in body for body in relay.bodies) == photo_requests
    finally:
        relay.close()
    # The client writes only its own file, in the user's cache folder.
    assert service_cache.read_bytes() == stored
    assert set(cache_rows(service_cache)) == {str((before / n).resolve()) for n in GOOD}
    contents = tmp_path / "user-cache" / "photo-scorer" / "photo-contents.sqlite"
    assert content_ids(contents) == sorted(str((after / n).resolve()) for n in GOOD)


def test_the_same_picture_in_two_places_gets_one_score_and_one_model_run(tmp_path):
    for place in ["a", "b"]:
        (tmp_path / "photos" / place).mkdir(parents=True)
        shutil.copy(PHOTOS / "album" / "one.jpg", tmp_path / "photos" / place / "one.jpg")
    own = ["--model", SLOW_MODEL, "--lib", ORT_LIBRARY, "--cache", tmp_path / "scores.sqlite",
           "--batch", "1", "--jobs", "1"]
    code, photos, counts, err = scored(own, tmp_path / "photos")
    assert (code, counts) == (0, (1, 1, 0)), err
    assert photos["a/one.jpg"]["cached"] is False
    assert photos["b/one.jpg"] == {**photos["a/one.jpg"], "cached": True,
                                   "path": photos["b/one.jpg"]["path"]}


def unhashed_model_reply():
    reply = model_reply()
    del reply["sha256"]
    return reply


@pytest.mark.parametrize("model", [None, unhashed_model_reply()],
                         ids=["without /model", "without the model's hash"])
def test_a_service_that_does_not_say_whose_scores_it_gives_gets_every_photo(tmp_path, model):
    # The client cannot tell which model's scores it would keep: it recognises nothing
    # by content and keeps no file.
    with StandInService(model=model, score=6.5) as stand_in:
        before = album(tmp_path / "old")
        code, _, counts, err = scored(["--server", stand_in.address], before)
        assert (code, counts) == (0, (3, 0, 0)), err
        after = before.rename(tmp_path / "new")
        code, _, counts, err = scored(["--server", stand_in.address], after)
        assert (code, counts) == (0, (3, 0, 0)), err
    assert not (tmp_path / "user-cache").exists()
