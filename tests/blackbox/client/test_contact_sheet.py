"""The contact sheet (--html) and the groups of near-duplicates (--group): the page as a
browser shows it, the thumbnail cache, and the group fields of the other formats.

The browser test loads the page in Debian's headless Chromium through the
puppeteer-core npm package, both installed by `scripts/setup --tests`, and uses the
real sample photographs that it fetches (scripts/fetch-samples). Nothing is
downloaded here."""
import csv
import io
import json
import os
import pathlib
import re
import shutil
import subprocess

import pytest
from PIL import Image

from conftest import BUILD, FIXTURES, ORT_LIBRARY, ROOT
from test_client import CLIENT, MODEL

DEPS = pathlib.Path(os.environ.get("DEPS_DIR", pathlib.Path.home() / ".cache" / "photo-scorer-deps"))
SAMPLES = pathlib.Path(os.environ.get("PHOTO_SCORER_SAMPLES",
                                      pathlib.Path.home() / ".cache" / "photo-scorer" / "samples"))
CHROMIUM = pathlib.Path("/usr/bin/chromium")
BROWSER_SCRIPT = pathlib.Path(__file__).with_name("contact_sheet_browser.js")
HOSTILE = "<img src=x onerror=alert(1)>.jpg"
# The screenshot the README shows is a small copy of the test's.
README_SCREENSHOT = BUILD / "contact-sheet.png"


def run_client(args, cache, timeout=180):
    done = subprocess.run(
        [str(CLIENT), "--model", str(MODEL), "--lib", ORT_LIBRARY, "--cache", str(cache),
         *[str(a) for a in args]],
        stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


@pytest.fixture
def shoot(tmp_path):
    """A folder as a shoot leaves it: real photographs, an exact copy of one, a
    re-encode of another, a copy under a hostile name, and a broken file."""
    samples = sorted(SAMPLES.glob("*.jpg"))
    assert len(samples) >= 6, (
        f"the sample photos are missing from {SAMPLES}: run scripts/setup --tests")
    folder = tmp_path / "shoot"
    folder.mkdir()
    for photo in samples:
        shutil.copy(photo, folder / photo.name)
    shutil.copy(samples[0], folder / ("copy of " + samples[0].name))
    Image.open(samples[1]).save(folder / ("re-encoded " + samples[1].name), quality=60)
    shutil.copy(samples[2], folder / HOSTILE)
    (folder / "broken.jpg").write_bytes(b"not a photo at all")
    return folder, samples


def browse(page, screenshot):
    assert CHROMIUM.exists(), "Debian's chromium is missing: run scripts/setup --tests"
    modules = DEPS / "node_modules"
    assert (modules / "puppeteer-core").is_dir(), \
        f"puppeteer-core is missing from {modules}: run scripts/setup --tests"
    done = subprocess.run(["node", str(BROWSER_SCRIPT), str(page), str(screenshot)],
                          env={**os.environ, "NODE_PATH": str(modules)},
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=180)
    assert done.returncode == 0, done.stderr.decode()
    return json.loads(done.stdout)


def test_the_page_in_a_browser_shows_groups_best_first_and_failures_last(shoot, tmp_path):
    folder, samples = shoot
    page = tmp_path / "sheet.html"
    status, out, err = run_client(["--group", "--html", page, "--relative", folder],
                                  tmp_path / "cache" / "scores.sqlite")
    assert status == 1, err  # the broken file fails
    seen = browse(page, tmp_path / "screenshot.png")

    photos = seen["photos"]
    assert len(photos) == len(samples) + 3
    assert seen["summary"] == out.splitlines()[-1]
    assert seen["scriptCount"] == 0 and seen["dialogs"] == []
    # Only the page itself and its data: thumbnails were loaded.
    assert all(r.startswith(("file:", "data:")) for r in seen["requests"]), seen["requests"]

    # Groups in the order of their bests, each best first; every score in the
    # order the list gives.
    bests = [p for p in photos if p["best"]]
    assert [p["score"] for p in bests] == sorted((p["score"] for p in bests), reverse=True)
    for i, p in enumerate(photos):
        if not p["best"]:
            assert photos[i - 1]["group"] == p["group"]
            assert photos[i - 1]["score"] >= p["score"]
    assert [p["group"] for p in photos] == sorted(p["group"] for p in photos)

    # The copy and the re-encode each form one group with their original, one best.
    by_path = {p["path"]: p for p in photos}
    for original, copy in [(samples[0].name, "copy of " + samples[0].name),
                           (samples[1].name, "re-encoded " + samples[1].name),
                           (samples[2].name, HOSTILE)]:
        group = by_path[original]["group"]
        assert by_path[copy]["group"] == group, (original, copy)
        assert sum(p["best"] for p in photos if p["group"] == group) == 1
    assert len({p["group"] for p in photos}) == len(samples)

    # Every thumbnail decoded in the browser, with alt text; every link is focusable
    # and opens the photo's own file.
    assert seen["imageCount"] == len(photos)
    assert all(p["naturalWidth"] > 0 for p in photos)
    assert all(p["alt"].startswith(p["path"] + ", score ") for p in photos)
    assert all(p["linkFocusable"] for p in photos) and seen["focused"] == "A"
    hostile = by_path[HOSTILE]
    assert hostile["href"] == "file://" + str(folder.resolve() / HOSTILE).replace(
        " ", "%20").replace("<", "%3C").replace(">", "%3E").replace("=", "%3D").replace(
        "(", "%28").replace(")", "%29")

    # The broken file comes last, with its reason.
    assert seen["lastSectionIsFailures"]
    assert len(seen["failures"]) == 1
    assert "broken.jpg" in seen["failures"][0] and "missing SOI marker" in seen["failures"][0]

    # The screenshot shows the page, not a blank window.
    shot = Image.open(tmp_path / "screenshot.png").convert("RGB")
    colours = shot.getcolors(maxcolors=1 << 20)
    assert colours is None or len(colours) > 1000
    small = shot.resize((shot.width * 3 // 4, shot.height * 3 // 4), Image.LANCZOS)
    small.quantize(colors=128).save(README_SCREENSHOT, optimize=True)


def test_a_second_run_makes_no_thumbnail_and_opens_no_photo(shoot, tmp_path):
    folder, _ = shoot
    cache = tmp_path / "cache" / "scores.sqlite"
    first, second = tmp_path / "first.html", tmp_path / "second.html"
    run_client(["--group", "--html", first, folder], cache)
    assert (cache.parent / "thumbnails.sqlite").is_file()
    # Each photo's bytes are spoilt, its modification time kept: a run that opened
    # one would fail it or show another thumbnail.
    for photo in folder.iterdir():
        if photo.name == "broken.jpg":
            continue
        stat = photo.stat()
        photo.write_bytes(b"\0" * 100)
        os.utime(photo, ns=(stat.st_atime_ns, stat.st_mtime_ns))
    status, out, err = run_client(["--group", "--html", second, folder], cache)
    assert "scored 0," in out and "failed 1," in out, out
    thumbnails = lambda page: re.findall(r'src="(data:[^"]*)"', page.read_text())
    assert len(thumbnails(first)) == len(list(folder.iterdir())) - 1
    assert thumbnails(first) == thumbnails(second)


def test_group_fields_in_table_csv_and_json_and_top_counts_groups(shoot, tmp_path):
    folder, samples = shoot
    cache = tmp_path / "cache" / "scores.sqlite"
    status, out, err = run_client(["--group", "--format", "csv", folder], cache)
    rows = list(csv.DictReader(io.StringIO(out)))
    assert list(rows[0]) == ["score", "cached", "group", "best", "path", "error"]
    assert rows[-1]["group"] == "" and rows[-1]["best"] == "false" and rows[-1]["error"]
    copies = [r for r in rows if r["path"].endswith(samples[0].name)]
    assert len(copies) == 2 and copies[0]["group"] == copies[1]["group"]
    assert sorted(r["best"] for r in copies) == ["false", "true"]

    status, out, err = run_client(["--group", "--format", "json", folder], cache)
    listed = json.loads(out)["photos"]
    assert {"group", "best"} <= set(listed[0]) and listed[-1]["group"] is None
    assert sum(p["best"] for p in listed) == len(samples)

    status, out, err = run_client(["--group", "--top", "2", folder], cache)
    lines = out.splitlines()
    assert lines[0] == " score  cached  group  best  path"
    assert [line.split()[2:4] for line in lines[1:3]] == [["1", "yes"], ["2", "yes"]]
    assert lines[3].startswith("failed  -       -      -     ") and len(lines) == 5


@pytest.mark.parametrize("args, message", [
    (["--group-window", "1"], "--group-window goes with --group"),
    (["--group", "--group-window", "-1"], "--group-window wants seconds"),
    (["--stars", "6,7,7.5,8"], "go with --write-xmp"),
])
def test_group_and_page_options_are_checked(args, message, tmp_path):
    status, out, err = run_client([*args, tmp_path], tmp_path / "scores.sqlite")
    assert status == 2 and message in err


def test_the_page_lists_what_min_and_top_choose_with_the_stars_asked_for(shoot, tmp_path):
    folder, samples = shoot
    cache = tmp_path / "cache" / "scores.sqlite"
    page = tmp_path / "sheet.html"
    thresholds = [6, 7, 7.5, 8]
    for choice in (["--top", "3"], ["--min", "7"]):
        status, out, err = run_client(["--html", page, "--stars", "6,7,7.5,8", "--format", "json",
                                       *choice, folder], cache)
        scores = [p["score"] for p in json.loads(out)["photos"] if p["score"] is not None]
        text = page.read_text()
        assert re.findall(r'data-score="([0-9.]+)"', text) == [f"{s:.2f}" for s in scores]
        assert len(scores) == 3 if choice[0] == "--top" else min(scores) >= 7
        stars = [int(n) for n in re.findall(r'aria-label="(\d) of 5 stars"', text)]
        assert stars == [1 + sum(s >= t for t in thresholds) for s in scores]
        assert "data-group" not in text and "Group " not in text
        assert text.count('class="failure"') == 1


@pytest.mark.parametrize("subseconds, window, groups", [
    ("40", [], 1),                           # 1.9 s apart
    ("60", [], 2),                           # 2.1 s apart
    ("60", ["--group-window", "2.5"], 1),
])
def test_alike_photos_taken_within_the_window_form_one_group(subseconds, window, groups, tmp_path):
    """Two frames of a burst (3 bits apart), their capture times written by ExifTool:
    the sub-seconds count, and the file times (a moment apart) do not."""
    folder = tmp_path / "burst"
    folder.mkdir()
    frames = [(FIXTURES / "burst_photos" / "scene_0.jpg", "12:00:00", "50"),
              (FIXTURES / "burst_photos" / "scene_0_moved.jpg", "12:00:02", subseconds)]
    for source, time, fraction in frames:
        shutil.copy(source, folder / source.name)
        subprocess.run(["exiftool", "-q", "-overwrite_original",
                        f"-DateTimeOriginal=2024:03:01 {time}",
                        f"-SubSecTimeOriginal={fraction}", str(folder / source.name)], check=True)
    status, out, err = run_client(["--group", "--format", "json", *window, folder],
                                  tmp_path / "cache" / "scores.sqlite")
    assert status == 0, err
    photos = json.loads(out)["photos"]
    assert len({p["group"] for p in photos}) == groups
    assert sum(p["best"] for p in photos) == groups
