"""-apply-orientation seen from outside: the service turns each photo upright by
its Exif orientation before scoring it, and without the option scores stay as
they were. The first10 model rates the first ten values of the tensor's red
plane: the top left corner of the picture the model sees."""
import base64

import pytest

from conftest import FIXTURES, ORT_LIBRARY, score_photos

ORIENTED = FIXTURES / "oriented_jpegs"
MODEL = FIXTURES / "models" / "first10.onnx"

# The grey level of each corner of the picture that quadrants_oN.jpg shows upright.
LEVELS = {"top left": 255, "top right": 170, "bottom left": 85, "bottom right": 0}
# The corner of the upright picture that each orientation stores at the top left.
STORED_TOP_LEFT = {1: "top left", 2: "top right", 3: "bottom right", 4: "bottom left",
                   5: "top left", 6: "top right", 7: "bottom right", 8: "bottom left"}


def corner_score(level):
    """first10's score of a corner of one grey level: 1 + 2 + ... + 10 times its
    normalised red value."""
    return 55 * (level / 255 - 0.485) / 0.229


def start(start_service, tmp_path, *options):
    cache = tmp_path / ("scores%s.db" % "".join(options))
    return start_service(["--model", str(MODEL), "--lib", ORT_LIBRARY, "--cache", str(cache),
                          *options])


def scores(service, photos):
    """The scores of (id, JPEG bytes) photos, by id."""
    results = score_photos(service, [
        (pid, base64.b64encode(jpeg).decode(), 1) for pid, jpeg in photos])
    assert all(not cached for _, _, cached in results)
    return {pid: score for pid, score, _ in results}


def without_exif(jpeg):
    """The file without its Exif blocks: its pixels with no orientation."""
    out, i = jpeg[:2], 2
    while jpeg[i + 1] != 0xDA:
        end = i + 2 + int.from_bytes(jpeg[i + 2:i + 4], "big")
        if not (jpeg[i + 1] == 0xE1 and jpeg[i + 4:i + 10] == b"Exif\x00\x00"):
            out += jpeg[i:end]
        i = end
    return out + jpeg[i:]


def quadrants(orientation):
    return (ORIENTED / ("quadrants_o%d.jpg" % orientation)).read_bytes()


@pytest.mark.parametrize("options, corner_seen", [
    ((), STORED_TOP_LEFT),
    (("-apply-orientation",), {orientation: "top left" for orientation in range(1, 9)}),
], ids=["as_stored", "upright"])
def test_each_orientation_shows_the_corner_it_turns_to_the_top_left(
        start_service, tmp_path, options, corner_seen):
    service = start(start_service, tmp_path, *options)
    found = scores(service, [("o%d" % n, quadrants(n)) for n in range(1, 9)])
    for orientation in range(1, 9):
        expected = corner_score(LEVELS[corner_seen[orientation]])
        assert found["o%d" % orientation] == pytest.approx(expected, abs=1), orientation


# Quarter turns, mirrors and a half turn of a textured photo at 4:2:0, and the
# quadrants turned a quarter.
PHOTOS = ["ycc420_progressive_o6.jpg", "ycc420_progressive_o3.jpg",
          "ycc411_o8.jpg", "ycc422_o2.jpg", "quadrants_o6.jpg"]


def test_without_the_option_orientation_changes_no_score(start_service, tmp_path):
    off = start(start_service, tmp_path)
    said_no = start(start_service, tmp_path, "-apply-orientation=false")
    on = start(start_service, tmp_path, "-apply-orientation")
    for name in PHOTOS:
        tagged = (ORIENTED / name).read_bytes()
        bare = without_exif(tagged)
        assert bare != tagged
        photos = [(name, tagged), (name + " bare", bare)]
        found_off, found_no, found_on = (scores(s, photos) for s in (off, said_no, on))
        # Without the option the orientation is ignored, as before it existed.
        assert found_off[name] == found_off[name + " bare"], name
        assert found_no == found_off, name
        # With it a photo without an orientation scores the same; one with an
        # orientation that turns it scores otherwise.
        assert found_on[name + " bare"] == found_off[name + " bare"], name
        assert found_on[name] != found_off[name], name
