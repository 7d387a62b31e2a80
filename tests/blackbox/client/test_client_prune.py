"""--prune: the rows of deleted photos leave the client's score cache, and no others."""
import pathlib
import sqlite3

from conftest import ORT_LIBRARY
from test_client import MODEL
from test_client_workflow import client_env, run_in, sha_prefix


def cache_ids(cache):
    with sqlite3.connect(cache) as db:
        return {row[0] for row in db.execute("SELECT lr_uuid FROM scores")}


def add_rows(cache, ids):
    with sqlite3.connect(cache) as db:
        db.executemany("INSERT INTO scores VALUES (?, 1, 5.5, 2)", [(i,) for i in ids])


def test_prune_removes_exactly_the_rows_of_deleted_photos(good_album, tmp_path):
    env = client_env(tmp_path)
    code, _, err = run_in(["--model", MODEL, "--lib", ORT_LIBRARY, good_album], env)
    assert code == 0, err
    cache = tmp_path / "xdg" / "photo-scorer" / f"scores-{sha_prefix(MODEL)}-upright.sqlite"
    photos = sorted(str(p.resolve()) for p in good_album.rglob("*") if p.is_file())
    assert cache_ids(cache) == set(photos)
    assert len(photos) >= 2

    # Rows no --prune may touch: a drive that is not plugged in, a catalogue's ids, a
    # path that is not absolute.
    unplugged = str(tmp_path / "unplugged" / "DCIM" / "a.jpg")
    kept_ids = {unplugged, "7A3F0C2E-5B1D-4E8A-9C6F-0D2B4A8E1F37", "album/b.jpg"}
    add_rows(cache, kept_ids)
    deleted = photos[:2]
    for photo in deleted:
        pathlib.Path(photo).unlink()
    everything = cache_ids(cache)

    code, out, err = run_in(["--prune", "--dry-run", "--model", MODEL], env)
    assert code == 0, err
    assert out.splitlines() == [
        *deleted, f"would remove 2 rows of deleted photos from '{cache}'"]
    assert cache_ids(cache) == everything

    code, out, err = run_in(["--prune", "--model", MODEL], env)
    assert code == 0, err
    assert out == f"removed 2 rows of deleted photos from '{cache}'\n"
    assert cache_ids(cache) == everything - set(deleted)

    code, out, err = run_in(["--prune", "--model", MODEL], env)
    assert (code, out) == (0, f"removed 0 rows of deleted photos from '{cache}'\n"), err


def test_a_cache_given_with_cache_is_pruned_only_when_named(good_album, tmp_path):
    env = client_env(tmp_path)
    named = tmp_path / "named.sqlite"
    code, _, err = run_in(
        ["--model", MODEL, "--lib", ORT_LIBRARY, "--cache", named, good_album], env)
    assert code == 0, err
    photo = sorted(p for p in good_album.rglob("*") if p.is_file())[0]
    photo.unlink()
    before = cache_ids(named)
    assert str(photo.resolve()) in before

    # The default cache does not exist yet: nothing is pruned, nothing is made.
    code, out, err = run_in(["--prune", "--model", MODEL], env)
    assert (code, out) == (1, "")
    assert "no score cache at" in err
    assert not (tmp_path / "xdg").exists()
    assert cache_ids(named) == before

    code, out, err = run_in(["--prune", "--cache", named], env)
    assert (code, out) == (0, f"removed 1 row of deleted photos from '{named}'\n"), err
    assert cache_ids(named) == before - {str(photo.resolve())}


def content_ids(contents):
    with sqlite3.connect(contents) as db:
        return sorted(row[0] for row in db.execute("SELECT id FROM contents"))


def test_the_entries_of_deleted_photos_leave_the_photo_contents_too(good_album, tmp_path):
    env = client_env(tmp_path)
    named = tmp_path / "scores" / "named.sqlite"
    own = ["--model", MODEL, "--lib", ORT_LIBRARY, "--cache", named]
    code, _, err = run_in([*own, good_album], env)
    assert code == 0, err
    # Moved: the photos are recognised by their content, whose entries follow them.
    moved = good_album.rename(tmp_path / "moved")
    code, out, err = run_in([*own, moved], env)
    assert code == 0 and "scored 0, from cache 3, failed 0" in out, err
    contents = named.parent / "photo-contents.sqlite"
    photos = sorted(str(p.resolve()) for p in moved.rglob("*") if p.is_file())
    assert content_ids(contents) == photos

    pathlib.Path(photos[0]).unlink()
    code, out, err = run_in(["--prune", "--dry-run", "--cache", named], env)
    assert (code, out.splitlines()) == (
        0, [photos[0], f"would remove 1 row of deleted photos from '{named}'"]), err
    assert content_ids(contents) == photos

    code, out, err = run_in(["--prune", "--cache", named], env)
    assert (code, out) == (0, f"removed 1 row of deleted photos from '{named}'\n"), err
    assert content_ids(contents) == photos[1:]
