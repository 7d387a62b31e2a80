"""The demo model through the real service: damaged copies of a photo score lower."""
import json
import pathlib
import subprocess

from conftest import BUILD, FIXTURES, ORT_LIBRARY, ROOT

CLIENT = BUILD / "photo-scorer-client"
MODEL = ROOT / "models" / "demo-quality.onnx"
SCENE = FIXTURES / "client_photos" / "scene"


def test_sharp_well_exposed_photo_beats_its_damaged_copies(tmp_path):
    done = subprocess.run(
        [str(CLIENT), "--model", str(MODEL), "--lib", ORT_LIBRARY,
         "--cache", str(tmp_path / "c.sqlite"), "--format", "json", str(SCENE)],
        stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    assert done.returncode == 0, done.stderr.decode()
    scores = {pathlib.Path(p["path"]).stem: p["score"]
              for p in json.loads(done.stdout)["photos"]}
    assert sorted(scores) == ["blurred", "dark", "sharp", "washed"]
    for damaged in ["blurred", "dark", "washed"]:
        assert scores["sharp"] > scores[damaged] + 1.0, scores
    assert all(1 <= s <= 10 for s in scores.values())
