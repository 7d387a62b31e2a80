"""scripts/convert-nima: PyTorch NIMA weights to the service's ONNX model, checked
through the real client and service against PyTorch's own scores."""
import argparse
import json
import re
import subprocess

import numpy as np
import pytest
import torch
import torchvision

from conftest import BUILD, ORT_LIBRARY, ROOT

SCRIPT = ROOT / "scripts" / "convert-nima"
CLIENT = BUILD / "photo-scorer-client"
REFERENCE = ROOT / "tests" / "reference"
PHOTOS = sorted(p.name for p in REFERENCE.glob("*.jpg"))


def convert(*args):
    return subprocess.run(
        ["/usr/bin/python3", str(SCRIPT), "--build", str(BUILD), "--lib", ORT_LIBRARY,
         *map(str, args)],
        stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=300)


def largest_difference(stdout):
    found = re.search(r"^largest difference: (\S+) \(tolerance (\S+)\)$", stdout, re.M)
    assert found, stdout
    return float(found.group(1)), float(found.group(2))


def client_scores(model, tmp_path):
    done = subprocess.run(
        [str(CLIENT), "--model", str(model), "--lib", ORT_LIBRARY,
         "--cache", str(tmp_path / "scores.sqlite"), "--format", "json", str(REFERENCE)],
        stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    return {p["path"].rsplit("/", 1)[1]: p["score"] for p in json.loads(done.stdout)["photos"]}


def test_random_weights_export_matches_pytorch_through_the_service(tmp_path):
    out = tmp_path / "nima.onnx"
    done = convert("--random-weights", out)
    assert done.returncode == 0, done.stdout + done.stderr
    difference, tolerance = largest_difference(done.stdout)
    assert difference <= tolerance <= 1e-3
    for name in PHOTOS:
        assert re.search(rf"^{re.escape(name)} +\d\.\d{{6}} +\d\.\d{{6}} +\S+$", done.stdout,
                         re.M), done.stdout
    assert "fits: yes" in done.stdout
    assert f"--check-model {out} --lib {ORT_LIBRARY}" in done.stdout.splitlines()[-1]
    assert out.is_file() and not (tmp_path / "nima.onnx.unverified").exists()

    check = subprocess.run([str(CLIENT), "--check-model", str(out), "--lib", ORT_LIBRARY],
                           stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
    assert check.returncode == 0, check.stdout + check.stderr
    scores = client_scores(out, tmp_path)
    assert sorted(scores) == PHOTOS
    assert len({round(s, 3) for s in scores.values()}) > 1, "random weights must rate photos apart"


@pytest.fixture(scope="module")
def nima():
    """A MobileNetV2 NIMA's weights as the published PyTorch ports name them, random but
    with BatchNorm statistics measured on noise, so that its ratings differ by photo."""
    torch.manual_seed(7)
    features = torchvision.models.mobilenet_v2(weights=None).features
    for module in features.modules():
        if isinstance(module, torch.nn.BatchNorm2d):
            module.momentum = None
    features.train()
    with torch.no_grad():
        features(torch.randn(2, 3, 224, 224))
    features.eval()
    head = torch.nn.Linear(1280, 10)
    torch.nn.init.normal_(head.weight, std=0.1)
    weights = {f"features.{k}": v for k, v in features.state_dict().items()}
    weights |= {f"classifier.1.{k}": v for k, v in head.state_dict().items()}
    return weights, features, head


def expected_score(features, head, name):
    """The mean rating of the NIMA network on a reference tensor, in float32."""
    tensor = np.fromfile(REFERENCE / name.replace(".jpg", ".f32"), dtype="<f4")
    with torch.no_grad():
        pooled = features(torch.from_numpy(tensor).reshape(1, 3, 224, 224)).mean((2, 3))
        probabilities = torch.softmax(head(pooled), 1)[0].numpy()
    total = np.float32(0)
    for i, p in enumerate(probabilities):
        total = np.float32(total + np.float32(i + 1) * p)
    return float(total)


def test_trained_weights_in_a_wrapped_checkpoint_reach_the_exported_model(tmp_path, nima):
    weights, features, head = nima
    # Saved from a DataParallel model inside a training checkpoint, by a port that
    # calls the backbone base_model.0 and the head (ReLU, dropout, linear) head.
    renamed = {("module.base_model.0." + k[len("features."):]) if k.startswith("features.")
               else "module.head.2." + k.rsplit(".", 1)[1]: v for k, v in weights.items()}
    torch.save({"epoch": 12, "state_dict": renamed, "optimizer": {"lr": 0.001}},
               tmp_path / "nima.pth")
    out = tmp_path / "nima.onnx"
    done = convert("--weights", tmp_path / "nima.pth", out)
    assert done.returncode == 0, done.stdout + done.stderr
    assert 'backbone: 312 tensors under "module.base_model.0."' in done.stdout
    assert '"module.head.2.weight" and "module.head.2.bias"' in done.stdout
    scores = client_scores(out, tmp_path)
    for name in PHOTOS:
        assert scores[name] == pytest.approx(expected_score(features, head, name), abs=1e-3)


def without(weights, key):
    return {k: v for k, v in weights.items() if k != key}


@pytest.mark.parametrize("change, message", [
    (lambda w: without(without(w, "classifier.1.weight"), "classifier.1.bias")
     | {"classifier.1.weight": torch.zeros(1000, 1280), "classifier.1.bias": torch.zeros(1000)},
     "an ImageNet classifier, not a NIMA head"),
    (lambda w: without(w, "features.5.conv.1.1.weight"),
     "MISSING from the file: features.5.conv.1.1.weight"),
    (lambda w: w | {"features.0.0.weight": torch.zeros(16, 3, 3, 3)},
     "features.0.0.weight: [16, 3, 3, 3] in the file, [32, 3, 3, 3] in MobileNetV2"),
    (lambda w: w | {"extra.weight": torch.zeros(256, 1280)},
     "in the file but NOT USED: extra.weight"),
    (lambda w: {"state_dict": w, "args": argparse.Namespace(lr=0.001)},
     "holds Python objects besides tensors"),
], ids=["imagenet-classifier", "missing-tensor", "other-shape", "unused-tensor", "pickled-object"])
def test_weights_that_do_not_fit_are_refused_and_named(tmp_path, nima, change, message):
    weights, _, _ = nima
    torch.save(change(weights), tmp_path / "nima.pth")
    done = convert("--weights", tmp_path / "nima.pth", tmp_path / "nima.onnx")
    assert done.returncode == 1, done.stdout + done.stderr
    assert message in done.stdout + done.stderr
    assert list(tmp_path.iterdir()) == [tmp_path / "nima.pth"]
