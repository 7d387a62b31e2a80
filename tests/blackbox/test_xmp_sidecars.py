"""Ratings written into XMP sidecars by the client, read back with the exiv2 tool."""
import hashlib
import json
import shutil
import subprocess

import pytest

from conftest import ORT_LIBRARY, ROOT
from test_client import GOOD, PHOTOS, run_client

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
    assert "XMP sidecars: 3 rated, 0 hand-set ratings kept, 0 failed" in err
    assert digests(photos) == before
    assert sorted(p.name for p in photos.iterdir()) == sorted(
        [*before, *(name + ".xmp" for name in before)])
    for name, score in scores.items():
        properties = exiv2_properties(photos / (name + ".xmp"))
        assert properties["Xmp.xmp.Rating"] == str(stars(score))
        assert properties["Xmp.photoscorer.Rating"] == str(stars(score))
        assert float(properties["Xmp.photoscorer.Score"]) == pytest.approx(score, abs=1e-4)


def test_hand_set_rating_survives_until_overwrite_is_asked(photos, tmp_path):
    sidecar = photos / "one.jpg.xmp"
    sidecar.write_text(HAND_RATED_SIDECAR)
    cache = tmp_path / "cache.sqlite"

    code, scores, err = score_and_rate(photos, cache)
    assert code == 0, err
    assert "XMP sidecars: 2 rated, 1 hand-set rating kept, 0 failed" in err
    properties = exiv2_properties(sidecar)
    assert properties["Xmp.xmp.Rating"] == "1"
    assert "Xmp.photoscorer.Rating" not in properties
    assert float(properties["Xmp.photoscorer.Score"]) == pytest.approx(scores["one.jpg"], abs=1e-4)
    # Everything the catalogue wrote is kept.
    assert properties["Xmp.darktable.xmp_version"] == "5"
    assert properties["Xmp.darktable.history[1]/darktable:operation"] == "exposure"
    assert properties["Xmp.dc.subject"] == "harbour"

    code, scores, err = score_and_rate(photos, cache, "--overwrite-ratings")
    assert code == 0, err
    assert "XMP sidecars: 3 rated, 0 hand-set ratings kept, 0 failed" in err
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
    assert "XMP sidecars: 3 rated, 0 hand-set ratings kept, 0 failed" in err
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
    assert "XMP sidecars: 2 rated, 0 hand-set ratings kept, 1 failed" in err
    assert sidecar.read_text() == "my notes on this photo\n"
    assert len(scores) == 3


@pytest.mark.parametrize("options, message", [
    (["--stars", "4,5,6"], "--stars wants four increasing scores T1,T2,T3,T4"),
    (["--write-xmp", "--stars", "7,6,5,4"], "--stars wants four increasing scores T1,T2,T3,T4"),
    (["--overwrite-ratings"], "--xmp-stem, --overwrite-ratings and --stars go with --write-xmp"),
    (["--xmp-stem"], "--xmp-stem, --overwrite-ratings and --stars go with --write-xmp"),
])
def test_wrong_sidecar_options(options, message, tmp_path):
    code, out, err = run_client(["--server", "127.0.0.1:1", *options, tmp_path])
    assert code == 2
    assert err.startswith(f"photo-scorer-client: {message}"), err
    assert list(tmp_path.iterdir()) == []
