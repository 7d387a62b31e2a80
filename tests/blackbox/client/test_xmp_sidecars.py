"""Ratings written into XMP sidecars by the client, read back with the exiv2 tool and with
ExifTool, a reader other than the library that wrote them."""
import hashlib
import json
import os
import pathlib
import shutil
import subprocess
import tempfile

import pytest

from conftest import ORT_LIBRARY, ROOT, run_with_peak_memory
from test_client import CLIENT, GOOD, PHOTOS, run_client

MODEL = ROOT / "models" / "demo-quality.onnx"

# A sidecar as a catalogue leaves it: a rating set by hand, keywords and the
# catalogue's own structured edit history.
HAND_RATED_SIDECAR = """<?xml version="1.0" encoding="UTF-8"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=""
    xmlns:xmp="http://ns.adobe.com/xap/1.0/"
    xmlns:dc="http://purl.org/dc/elements/1.1/"
    xmlns:darktable="http://darktable.sf.net/"
    xmp:Rating="1"
    darktable:xmp_version="5">
   <darktable:history>
    <rdf:Seq>
     <rdf:li darktable:operation="exposure" darktable:enabled="1"/>
    </rdf:Seq>
   </darktable:history>
   <dc:subject>
    <rdf:Bag>
     <rdf:li>harbour</rdf:li>
    </rdf:Bag>
   </dc:subject>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
"""


def exiv2_properties(sidecar):
    """The sidecar's XMP properties as the exiv2 tool reads them: key -> value."""
    done = subprocess.run(["exiv2", "-PXkv", str(sidecar)], capture_output=True, timeout=60)
    assert done.returncode == 0, done.stderr.decode()
    properties = {}
    for line in done.stdout.decode().splitlines():
        key, _, value = line.partition(" ")
        properties[key] = value.strip()
    return properties


def exiftool_properties(sidecar):
    """The sidecar's XMP as ExifTool reads it: "GROUP:Tag" -> value, numbers as numbers."""
    done = subprocess.run(["exiftool", "-j", "-n", "-G1", "-XMP:all", str(sidecar)],
                          capture_output=True, timeout=60)
    assert done.returncode == 0, done.stderr.decode()
    return json.loads(done.stdout)[0]


def read_back(sidecar):
    """xmp:Rating, photoscorer:Rating and photoscorer:Score as numbers (None when
    missing), read by both tools, which must agree."""
    exiv2 = exiv2_properties(sidecar)
    exiftool = exiftool_properties(sidecar)
    values = {}
    for name, exiv2_key, exiftool_key in [("rating", "Xmp.xmp.Rating", "XMP-xmp:Rating"),
                                          ("own", "Xmp.photoscorer.Rating", "XMP-photoscorer:Rating"),
                                          ("score", "Xmp.photoscorer.Score", "XMP-photoscorer:Score")]:
        by_exiv2 = float(exiv2[exiv2_key]) if exiv2_key in exiv2 else None
        by_exiftool = float(exiftool[exiftool_key]) if exiftool_key in exiftool else None
        assert by_exiv2 == by_exiftool, (name, exiv2, exiftool)
        values[name] = by_exiv2
    return values


def stars(score, thresholds=(4, 5, 6, 7)):
    return 1 + sum(score >= t for t in thresholds)


def digests(folder):
    return {p.name: hashlib.sha256(p.read_bytes()).hexdigest()
            for p in folder.iterdir() if p.suffix.lower() in (".jpg", ".jpeg")}


def score_and_rate(folder, cache, *options):
    code, out, err = run_client(["--model", MODEL, "--lib", ORT_LIBRARY, "--cache", cache,
                                 "--format", "json", "--write-xmp", *options, folder])
    scores = {p["path"].rsplit("/", 1)[1]: p["score"] for p in json.loads(out)["photos"]}
    return code, scores, err


@pytest.fixture
def photos(tmp_path):
    folder = tmp_path / "photos"
    folder.mkdir()
    for name in GOOD:
        shutil.copy(PHOTOS / "album" / name, folder / name.rsplit("/", 1)[-1])
    return folder


def test_ratings_and_scores_read_back_and_photos_are_unchanged(photos, tmp_path):
    before = digests(photos)
    code, scores, err = score_and_rate(photos, tmp_path / "cache.sqlite")

    assert code == 0, err
    assert ("XMP sidecars: 3 rated, 0 unchanged, 0 hand-set ratings kept, 0 read-only, "
            "0 failed") in err
    assert digests(photos) == before
    assert sorted(p.name for p in photos.iterdir()) == sorted(
        [*before, *(name + ".xmp" for name in before)])
    for name, score in scores.items():
        properties = exiv2_properties(photos / (name + ".xmp"))
        assert properties["Xmp.xmp.Rating"] == str(stars(score))
        assert properties["Xmp.photoscorer.Rating"] == str(stars(score))
        assert float(properties["Xmp.photoscorer.Score"]) == pytest.approx(score, abs=1e-4)
        values = read_back(photos / (name + ".xmp"))
        assert values["rating"] == values["own"] == stars(score)
        assert values["score"] == pytest.approx(score, abs=1e-4)


def test_hand_set_rating_survives_until_overwrite_is_asked(photos, tmp_path):
    sidecar = photos / "one.jpg.xmp"
    sidecar.write_text(HAND_RATED_SIDECAR)
    cache = tmp_path / "cache.sqlite"

    code, scores, err = score_and_rate(photos, cache)
    assert code == 0, err
    assert ("XMP sidecars: 2 rated, 0 unchanged, 1 hand-set rating kept, 0 read-only, "
            "0 failed") in err
    properties = exiv2_properties(sidecar)
    assert properties["Xmp.xmp.Rating"] == "1"
    assert "Xmp.photoscorer.Rating" not in properties
    assert float(properties["Xmp.photoscorer.Score"]) == pytest.approx(scores["one.jpg"], abs=1e-4)
    # Everything the catalogue wrote is kept.
    assert properties["Xmp.darktable.xmp_version"] == "5"
    assert properties["Xmp.darktable.history[1]/darktable:operation"] == "exposure"
    assert properties["Xmp.dc.subject"] == "harbour"
    assert exiftool_properties(sidecar)["XMP-dc:Subject"] == "harbour"
    assert exiftool_properties(sidecar)["XMP-darktable:HistoryOperation"] == "exposure"

    # The other two sidecars are as this program left them: only the hand-set one
    # is rewritten.
    code, scores, err = score_and_rate(photos, cache, "--overwrite-ratings")
    assert code == 0, err
    assert ("XMP sidecars: 1 rated, 2 unchanged, 0 hand-set ratings kept, 0 read-only, "
            "0 failed") in err
    properties = exiv2_properties(sidecar)
    assert properties["Xmp.xmp.Rating"] == str(stars(scores["one.jpg"]))
    assert properties["Xmp.dc.subject"] == "harbour"


def test_own_earlier_ratings_follow_new_thresholds(photos, tmp_path):
    cache = tmp_path / "cache.sqlite"
    code, scores, err = score_and_rate(photos, cache)
    assert code == 0, err
    # Every score of the demo model's test photos is above 8: one threshold above
    # them all makes each four stars.
    code, scores, err = score_and_rate(photos, cache, "--stars", "1,2,3,9.9")
    assert code == 0, err
    assert ("XMP sidecars: 3 rated, 0 unchanged, 0 hand-set ratings kept, 0 read-only, "
            "0 failed") in err
    for name, score in scores.items():
        assert stars(score, (1, 2, 3, 9.9)) == 4
        assert exiv2_properties(photos / (name + ".xmp"))["Xmp.xmp.Rating"] == "4"


def test_sidecars_named_without_the_photo_extension(photos, tmp_path):
    code, scores, err = score_and_rate(photos, tmp_path / "cache.sqlite", "--xmp-stem")
    assert code == 0, err
    assert sorted(p.name for p in photos.glob("*.xmp")) == ["one.xmp", "three.xmp", "two.xmp"]
    assert exiv2_properties(photos / "two.xmp")["Xmp.xmp.Rating"] == str(stars(scores["two.JPEG"]))


def test_sidecar_that_is_not_xmp_is_left_alone_and_fails_the_run(photos, tmp_path):
    sidecar = photos / "one.jpg.xmp"
    sidecar.write_text("my notes on this photo\n")
    code, scores, err = score_and_rate(photos, tmp_path / "cache.sqlite")
    assert code == 1
    assert f"photo-scorer-client: sidecar '{sidecar}': not a readable XMP packet" in err
    assert ("XMP sidecars: 2 rated, 0 unchanged, 0 hand-set ratings kept, 0 read-only, "
            "1 failed") in err
    assert sidecar.read_text() == "my notes on this photo\n"
    assert len(scores) == 3


@pytest.mark.parametrize("options, message", [
    (["--stars", "4,5,6"], "--stars wants four increasing scores T1,T2,T3,T4"),
    (["--write-xmp", "--stars", "7,6,5,4"], "--stars wants four increasing scores T1,T2,T3,T4"),
    (["--overwrite-ratings"], "--xmp-stem, --overwrite-ratings and --stars go with --write-xmp"),
    (["--xmp-stem"], "--xmp-stem, --overwrite-ratings and --stars go with --write-xmp"),
    (["--dry-run"], "--dry-run goes with --write-xmp or --prune"),
    (["--unrated", "0,1"], "--unrated goes with --write-xmp"),
    (["--write-xmp", "--unrated", "-1"],
     "--unrated wants ratings from 0 to 5 separated by commas, such as 0,1, not '-1'"),
    (["--write-xmp", "--unrated", "0,6"],
     "--unrated wants ratings from 0 to 5 separated by commas, such as 0,1, not '0,6'"),
])
def test_wrong_sidecar_options(options, message, tmp_path):
    code, out, err = run_client(["--server", "127.0.0.1:1", *options, tmp_path])
    assert code == 2
    assert err.startswith(f"photo-scorer-client: {message}"), err
    assert list(tmp_path.iterdir()) == []


# --- Whose rating is kept -------------------------------------------------------------

def darktable_sidecar(rating):
    """A sidecar as darktable writes it, with `rating` as xmp:Rating."""
    return HAND_RATED_SIDECAR.replace('xmp:Rating="1"', f'xmp:Rating="{rating}"')


def embed(photo, *assignments):
    """Writes metadata into a photo with ExifTool, as a camera or another program would."""
    done = subprocess.run(["exiftool", "-q", "-overwrite_original", *assignments, str(photo)],
                          capture_output=True, timeout=60)
    assert done.returncode == 0, done.stderr.decode()


def snapshot(folder):
    """Every entry below `folder` as lstat and its bytes show it."""
    entries = {}
    for path in sorted(folder.rglob("*")):
        status = path.lstat()
        if path.is_symlink():
            content = ("link", os.readlink(path))
        elif path.is_file():
            content = hashlib.sha256(path.read_bytes()).hexdigest()
        else:
            content = "folder"
        entries[str(path.relative_to(folder))] = (
            content, status.st_ino, status.st_mtime_ns, status.st_mode, status.st_uid,
            status.st_gid, status.st_nlink)
    return entries


def test_reject_is_never_replaced_even_when_overwriting_is_asked(photos, tmp_path):
    (photos / "one.jpg.xmp").write_text(darktable_sidecar(-1))
    embed(photos / "two.JPEG", "-XMP-xmp:Rating=-1")
    code, scores, err = score_and_rate(photos, tmp_path / "cache.sqlite", "--overwrite-ratings")
    assert code == 0, err
    assert ("XMP sidecars: 1 rated, 0 unchanged, 2 hand-set ratings kept, 0 read-only, "
            "0 failed") in err
    for name in ["one.jpg", "two.JPEG"]:
        values = read_back(photos / (name + ".xmp"))
        assert values["rating"] == -1
        assert values["own"] is None
        assert values["score"] == pytest.approx(scores[name], abs=1e-4)
    assert read_back(photos / "three.jpg.xmp")["rating"] == stars(scores["three.jpg"])
    assert exiftool_properties(photos / "one.jpg.xmp")["XMP-dc:Subject"] == "harbour"


def test_darktable_import_default_counts_as_unrated_only_when_asked(photos, tmp_path):
    # darktable gives every imported photo one star; the third was rated by hand.
    for name, rating in [("one.jpg", 1), ("two.JPEG", 1), ("three.jpg", 3)]:
        (photos / (name + ".xmp")).write_text(darktable_sidecar(rating))
    cache = tmp_path / "cache.sqlite"

    code, scores, err = score_and_rate(photos, cache)
    assert code == 0, err
    assert ("XMP sidecars: 0 rated, 0 unchanged, 3 hand-set ratings kept, 0 read-only, "
            "0 failed") in err
    assert [read_back(photos / (n + ".xmp"))["rating"]
            for n in ["one.jpg", "two.JPEG", "three.jpg"]] == [1, 1, 3]

    code, scores, err = score_and_rate(photos, cache, "--unrated", "0,1")
    assert code == 0, err
    assert ("XMP sidecars: 2 rated, 1 unchanged, 0 hand-set ratings kept, 0 read-only, "
            "0 failed") in err
    for name in ["one.jpg", "two.JPEG"]:
        values = read_back(photos / (name + ".xmp"))
        assert values["rating"] == values["own"] == stars(scores[name])
        assert exiftool_properties(photos / (name + ".xmp"))["XMP-dc:Subject"] == "harbour"
    assert read_back(photos / "three.jpg.xmp")["rating"] == 3


def test_rating_inside_the_photo_is_the_users_and_the_sidecar_carries_it(photos, tmp_path):
    embed(photos / "one.jpg", "-XMP-xmp:Rating=5")
    embed(photos / "two.JPEG", "-IFD0:Rating=4")
    # A rating in the sidecar wins over the photo's own.
    embed(photos / "three.jpg", "-XMP-xmp:Rating=5")
    (photos / "three.jpg.xmp").write_text(darktable_sidecar(2))
    before = digests(photos)
    times = {p.name: p.stat().st_mtime_ns for p in photos.iterdir()}

    code, scores, err = score_and_rate(photos, tmp_path / "cache.sqlite")
    assert code == 0, err
    assert ("XMP sidecars: 0 rated, 0 unchanged, 3 hand-set ratings kept, 0 read-only, "
            "0 failed") in err
    expected = {"one.jpg": 5, "two.JPEG": 4, "three.jpg": 2}
    for name, rating in expected.items():
        values = read_back(photos / (name + ".xmp"))
        assert values["rating"] == rating, name
        assert values["own"] is None
        assert values["score"] == pytest.approx(scores[name], abs=1e-4)
    # The photos are read, never written.
    assert digests(photos) == before
    assert all(photos.joinpath(n).stat().st_mtime_ns == t for n, t in times.items()
               if n in before)


# --- Only what changed is written ---------------------------------------------------

def test_a_run_with_nothing_new_leaves_every_sidecar_alone(photos, tmp_path):
    cache = tmp_path / "cache.sqlite"
    code, scores, err = score_and_rate(photos, cache)
    assert code == 0, err
    first = snapshot(photos)

    code, scores, err = score_and_rate(photos, cache)
    assert code == 0, err
    assert ("XMP sidecars: 0 rated, 3 unchanged, 0 hand-set ratings kept, 0 read-only, "
            "0 failed") in err
    assert snapshot(photos) == first

    # darktable rewrites a sidecar its own way: the same values in another form are
    # no change either.
    one = read_back(photos / "one.jpg.xmp")
    (photos / "one.jpg.xmp").write_text(f"""<?xml version="1.0" encoding="UTF-8"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/" x:xmptk="XMP Core 4.4.0-Exiv2">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=""
    xmlns:darktable="http://darktable.sf.net/"
    xmlns:photoscorer="urn:photo-scorer:xmp:1.0/"
    xmlns:xmp="http://ns.adobe.com/xap/1.0/"
   darktable:xmp_version="5">
   <photoscorer:Score>{one["score"]:.4f}0</photoscorer:Score>
   <xmp:Rating>{int(one["rating"])}</xmp:Rating>
   <photoscorer:Rating>{int(one["own"])}</photoscorer:Rating>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
""")
    rewritten = snapshot(photos)
    code, scores, err = score_and_rate(photos, cache)
    assert code == 0, err
    assert ("XMP sidecars: 0 rated, 3 unchanged, 0 hand-set ratings kept, 0 read-only, "
            "0 failed") in err
    assert snapshot(photos) == rewritten

    # New thresholds change the ratings: then each sidecar is written.
    code, scores, err = score_and_rate(photos, cache, "--stars", "1,2,3,9.9")
    assert code == 0, err
    assert ("XMP sidecars: 3 rated, 0 unchanged, 0 hand-set ratings kept, 0 read-only, "
            "0 failed") in err
    after = snapshot(photos)
    for name in scores:
        assert after[name + ".xmp"][1:3] != rewritten[name + ".xmp"][1:3]
        assert read_back(photos / (name + ".xmp"))["rating"] == 4
    assert exiftool_properties(photos / "one.jpg.xmp")["XMP-darktable:Xmp_version"] == 5


def test_dry_run_says_what_would_change_and_writes_nothing(photos, tmp_path):
    (photos / "two.JPEG.xmp").write_text(darktable_sidecar(3))
    (photos / "three.jpg.xmp").write_text(darktable_sidecar(0))
    embed(photos / "one.jpg", "-XMP-xmp:Rating=-1")
    cache = tmp_path / "cache.sqlite"
    before = snapshot(photos)

    code, scores, err = score_and_rate(photos, cache, "--dry-run")
    assert code == 0, err
    assert snapshot(photos) == before
    root = photos.resolve()
    three = stars(scores["three.jpg"])
    assert err.splitlines()[:4] == [
        f"dry run: {root}/one.jpg: rating -1 kept (rejected)",
        f"dry run: {root}/three.jpg: rating 0 -> {three} (0 counts as unrated)",
        f"dry run: {root}/two.JPEG: rating 3 kept (set by hand)",
        "XMP sidecars, dry run: 1 to rate, 0 unchanged, 2 hand-set ratings to keep, "
        "0 read-only, 0 failed; nothing was written",
    ]

    # Once written, a dry run finds nothing to change.
    code, scores, err = score_and_rate(photos, cache)
    assert code == 0, err
    written = snapshot(photos)
    code, scores, err = score_and_rate(photos, cache, "--dry-run", "--overwrite-ratings")
    assert code == 0, err
    assert snapshot(photos) == written
    assert f"dry run: {root}/three.jpg: unchanged, rating {three}" in err
    assert (f"dry run: {root}/two.JPEG: rating 3 -> {stars(scores['two.JPEG'])} "
            "(set by hand, replaced as --overwrite-ratings asks)") in err
    assert f"dry run: {root}/one.jpg: unchanged, rating -1" in err
    assert ("XMP sidecars, dry run: 1 to rate, 2 unchanged, 0 hand-set ratings to keep, "
            "0 read-only, 0 failed; nothing was written") in err


# --- Sidecar files ----------------------------------------------------------------------

def test_sidecars_behind_links_are_refused_and_the_links_kept(photos, tmp_path):
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    (elsewhere / "linked.xmp").write_text(darktable_sidecar(0))
    (elsewhere / "shared.xmp").write_text(darktable_sidecar(0))
    (photos / "one.jpg.xmp").symlink_to(elsewhere / "linked.xmp")
    os.link(elsewhere / "shared.xmp", photos / "two.JPEG.xmp")
    before = {**snapshot(photos), **snapshot(elsewhere)}

    code, scores, err = score_and_rate(photos, tmp_path / "cache.sqlite")
    assert code == 1
    root = photos.resolve()
    assert (f"photo-scorer-client: sidecar '{root}/one.jpg.xmp': a symbolic link "
            f"(photo '{root}/one.jpg')\n") in err
    assert (f"photo-scorer-client: sidecar '{root}/two.JPEG.xmp': 2 hard links "
            f"(photo '{root}/two.JPEG')\n") in err
    assert ("XMP sidecars: 1 rated, 0 unchanged, 0 hand-set ratings kept, 0 read-only, "
            "2 failed") in err
    after = {**snapshot(photos), **snapshot(elsewhere)}
    assert {k: v for k, v in after.items() if k != "three.jpg.xmp"} == before
    assert read_back(photos / "three.jpg.xmp")["rating"] == stars(scores["three.jpg"])
    assert len(scores) == 3


def test_read_only_sidecar_is_left_unchanged_and_reported(photos, tmp_path):
    # Also as root, who could write it: the user took its write bit away.
    sidecar = photos / "one.jpg.xmp"
    sidecar.write_text(darktable_sidecar(0))
    sidecar.chmod(0o444)
    before = snapshot(photos)
    code, scores, err = score_and_rate(photos, tmp_path / "cache.sqlite")
    assert code == 0, err
    root = photos.resolve()
    assert (f"photo-scorer-client: sidecar '{root}/one.jpg.xmp': read-only, left unchanged "
            f"(photo '{root}/one.jpg')\n") in err
    assert ("XMP sidecars: 2 rated, 0 unchanged, 0 hand-set ratings kept, 1 read-only, "
            "0 failed") in err
    assert snapshot(photos)["one.jpg.xmp"] == before["one.jpg.xmp"]
    assert read_back(sidecar) == {"rating": 0, "own": None, "score": None}


@pytest.mark.skipif(os.geteuid() != 0, reason="only root can give files to other users")
def test_owner_group_and_mode_of_a_rewritten_sidecar_are_kept(photos, tmp_path):
    sidecar = photos / "one.jpg.xmp"
    sidecar.write_text(darktable_sidecar(0))
    os.chown(sidecar, 1234, 5678)
    sidecar.chmod(0o640)
    inode = sidecar.stat().st_ino
    code, scores, err = score_and_rate(photos, tmp_path / "cache.sqlite")
    assert code == 0, err
    status = sidecar.stat()
    assert status.st_ino != inode
    assert (status.st_uid, status.st_gid, status.st_mode & 0o7777) == (1234, 5678, 0o640)
    assert read_back(sidecar)["rating"] == stars(scores["one.jpg"])
    assert exiftool_properties(sidecar)["XMP-dc:Subject"] == "harbour"


@pytest.mark.skipif(os.geteuid() != 0, reason="only root can give files to other users")
def test_new_sidecar_made_by_root_belongs_to_the_photos_owner(photos, tmp_path):
    os.chown(photos / "two.JPEG", 1234, 5678)
    code, scores, err = score_and_rate(photos, tmp_path / "cache.sqlite")
    assert code == 0, err
    status = (photos / "two.JPEG.xmp").stat()
    assert (status.st_uid, status.st_gid) == (1234, 5678)
    assert (photos / "one.jpg.xmp").stat().st_uid == 0


@pytest.mark.skipif(os.geteuid() != 0, reason="needs root to act as two other users")
def test_sidecar_of_another_user_is_refused(start_service, tmp_path):
    service = start_service(["--model", str(MODEL), "--lib", ORT_LIBRARY,
                             "--cache", str(tmp_path / "cache.sqlite")])
    # A folder the user 1234 can reach, with its own copy of the client.
    shared = pathlib.Path(tempfile.mkdtemp(prefix="photo-scorer-users-"))
    try:
        shared.chmod(0o755)
        client = shared / "photo-scorer-client"
        shutil.copy(CLIENT, client)
        folder = shared / "photos"
        folder.mkdir()
        for name in ["one.jpg", "two.JPEG"]:
            shutil.copy(PHOTOS / "album" / name, folder / name)
        # Writable by anyone, but another user's.
        foreign = folder / "one.jpg.xmp"
        foreign.write_text(darktable_sidecar(0))
        foreign.chmod(0o666)
        os.chown(foreign, 4321, 4321)
        for path in [folder, folder / "one.jpg", folder / "two.JPEG"]:
            os.chown(path, 1234, 1234)
        before = snapshot(folder)["one.jpg.xmp"]

        done = subprocess.run(
            ["setpriv", "--reuid=1234", "--regid=1234", "--clear-groups", str(client),
             "--server", f"127.0.0.1:{service.port}", "--write-xmp", str(folder)],
            stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        err = done.stderr.decode()
        assert done.returncode == 1, err
        assert (f"photo-scorer-client: sidecar '{folder}/one.jpg.xmp': owned by another user "
                f"(uid 4321) (photo '{folder}/one.jpg')\n") in err
        assert ("XMP sidecars: 1 rated, 0 unchanged, 0 hand-set ratings kept, 0 read-only, "
                "1 failed") in err
        assert snapshot(folder)["one.jpg.xmp"] == before
        own = folder / "two.JPEG.xmp"
        assert (own.stat().st_uid, own.stat().st_gid) == (1234, 1234)
        assert read_back(own)["rating"] is not None
    finally:
        shutil.rmtree(shared)


def test_file_planted_at_a_temporary_name_is_never_written_through(photos, tmp_path):
    precious = tmp_path / "precious"
    precious.write_text("not for the client to write\n")
    # The name earlier clients used for the new sidecar, and a link of the same kind.
    os.link(precious, photos / ".one.jpg.xmp.photo-scorer-new")
    (photos / ".one.jpg.xmp.photo-scorer-XXXXXXXXXXXX").symlink_to(precious)
    planted = {k: v for k, v in snapshot(photos).items() if k.startswith(".")}

    code, scores, err = score_and_rate(photos, tmp_path / "cache.sqlite")
    assert code == 0, err
    assert precious.read_text() == "not for the client to write\n"
    after = snapshot(photos)
    assert {k: v for k, v in after.items() if k.startswith(".")} == planted
    assert sorted(after) == sorted([*planted, "one.jpg", "one.jpg.xmp", "three.jpg",
                                    "three.jpg.xmp", "two.JPEG", "two.JPEG.xmp"])
    assert read_back(photos / "one.jpg.xmp")["rating"] == stars(scores["one.jpg"])


def test_sidecar_over_the_size_limit_fails_its_photo_alone(start_service, photos, tmp_path):
    service = start_service(["--model", str(MODEL), "--lib", ORT_LIBRARY,
                             "--cache", str(tmp_path / "cache.sqlite")])
    huge = photos / "one.jpg.xmp"
    with open(huge, "wb") as file:
        file.truncate(500 * 1024 * 1024)
    code, out, err, peak_mib = run_with_peak_memory(
        [CLIENT, "--server", f"127.0.0.1:{service.port}", "--write-xmp", photos])
    assert code == 1, err
    root = photos.resolve()
    assert (f"photo-scorer-client: sidecar '{root}/one.jpg.xmp': larger than 16 MiB "
            f"(photo '{root}/one.jpg')\n") in err
    assert ("XMP sidecars: 2 rated, 0 unchanged, 0 hand-set ratings kept, 0 read-only, "
            "1 failed") in err
    assert huge.stat().st_size == 500 * 1024 * 1024
    assert len(out.splitlines()) == 5
    # Never read whole: the client stays far below the sidecar's size.
    assert peak_mib < 100, peak_mib
