"""The client looks at the service's model ("/model") before it sends a photo, and starts
its own service turning photos upright. The service is a stand-in that answers as the
service does, with the model description each case needs, so that the client alone is
tested; the client is run as a user would."""
import hashlib
import json
import os

import pytest

from conftest import GOOD
from stand_in_service import (SCORER_UNAVAILABLE, StandInService, client_beside_stand_in,
                              model_reply, read_record, stand_in_config)
from test_client import CLIENT, run_client

LOAD_ERROR = "Load model from /srv/none.onnx failed: No such file or directory"
UNFIT = ['no output "predictions"', "the mean rating 0.4 is not between 1 and 10"]


def sidecars(folder):
    return sorted(p.name for p in folder.rglob("*.xmp"))


# --- A running service (--server) -------------------------------------------------

@pytest.mark.parametrize("model, problem", [
    (model_reply("/srv/none.onnx", loaded=False, problems=[LOAD_ERROR]),
     f"the model '/srv/none.onnx' could not be loaded: {LOAD_ERROR}"),
    (model_reply("/srv/first10.onnx", fits=False, problems=UNFIT),
     f"the model '/srv/first10.onnx' does not fit: {UNFIT[0]}; {UNFIT[1]}"),
])
def test_service_whose_model_cannot_score_stops_the_run_before_any_photo(model, problem,
                                                                         good_album):
    with StandInService(model) as service:
        code, out, err = run_client(["--server", service.address, "--write-xmp", good_album])
    assert code == 1
    assert out == ""
    assert err == (f"photo-scorer-client: the service at {service.address} cannot score: "
                   f"{problem}\n")
    assert service.paths == ["/health", "/model"]
    assert sidecars(good_album) == []


@pytest.mark.parametrize("model", [model_reply("/srv/nima.onnx"), None],
                         ids=["fitting model", "service without /model"])
def test_service_with_a_fitting_model_or_without_the_route_scores_as_before(model, good_album):
    with StandInService(model, score=6.5) as service:
        code, out, err = run_client(["--server", service.address, "--format", "json",
                                     "--write-xmp", good_album])
    assert code == 0, err
    assert [p["score"] for p in json.loads(out)["photos"]] == [6.5] * len(GOOD)
    assert service.paths[:2] == ["/health", "/model"]
    assert "/score" in service.paths
    assert sidecars(good_album) == sorted(f"{name.split('/')[-1]}.xmp" for name in GOOD)


# --- The service the client starts ------------------------------------------------

@pytest.fixture
def own_stand_in(tmp_path):
    """Runs a copy of the client whose own service is the stand-in; gives
    run(model reply, score, client arguments, log lines) -> (status, out, err,
    the stand-in's arguments, the paths it was asked for)."""
    client = client_beside_stand_in(tmp_path / "bin", CLIENT)
    record = tmp_path / "record.jsonl"

    def run(model, score, args, log=()):
        env = {**os.environ, "XDG_CACHE_HOME": str(tmp_path / "xdg"),
               **stand_in_config(record, model, score, log)}
        record.unlink(missing_ok=True)
        code, out, err = run_client(args, client=client, env=env)
        argv, paths = read_record(record)
        return code, out, err, argv, paths

    return run


def test_own_service_turns_photos_upright_and_keeps_an_upright_cache(own_stand_in, good_album,
                                                                     tmp_path):
    model = tmp_path / "m.onnx"
    model.write_bytes(b"the model's bytes")
    code, out, err, argv, paths = own_stand_in(
        model_reply(str(model)), 6.5, ["--model", model, "--lib", "ort.so", good_album])
    assert code == 0, err
    assert "-apply-orientation" in argv
    digest = hashlib.sha256(b"the model's bytes").hexdigest()[:16]
    assert argv[argv.index("--cache") + 1] == str(
        tmp_path / "xdg" / "photo-scorer" / f"scores-{digest}-upright.sqlite")
    assert paths[:2] == ["/health", "/model"] and paths[-1] == "/shutdown"


def test_own_service_whose_model_did_not_load_stops_at_once(own_stand_in, good_album, tmp_path):
    model = tmp_path / "broken.onnx"
    model.write_bytes(b"not a model")
    problem = f"Load model from {model} failed: Protobuf parsing failed."
    code, out, err, _, paths = own_stand_in(
        model_reply(str(model), loaded=False, problems=[problem]), None,
        ["--model", model, "--lib", "ort.so", "--write-xmp", good_album])
    assert code == 1
    assert out == ""
    assert err == f"photo-scorer-client: the model '{model}' could not be loaded: {problem}\n"
    assert "/score" not in paths and paths[-1] == "/shutdown"
    assert sidecars(good_album) == []


def test_own_service_without_the_route_still_stops_once_every_photo_lacks_the_model(
        own_stand_in, tmp_path):
    # A service that cannot tell of its model: the client stops once the photos show it.
    folder = tmp_path / "many"
    folder.mkdir()
    for i in range(60):
        (folder / f"p{i:02}.jpg").write_bytes(b"\xff\xd8 not read by the stand-in")
    model = tmp_path / "missing.onnx"
    model.write_bytes(b"not a model")
    code, out, err, _, paths = own_stand_in(
        None, None, ["--model", model, "--lib", "ort.so", "--batch", "2", "--jobs", "1",
                     "--format", "json", folder],
        log=["scorer: session init failed: it is not a model"])
    assert code == 1
    report = json.loads(out)
    assert 0 < report["summary"]["failed"] < 60
    assert report["summary"]["scored"] == 0
    assert {p["error"] for p in report["photos"]} == {SCORER_UNAVAILABLE}
    assert "photo-scorer-client: service: scorer: session init failed: it is not a model\n" in err
    assert err.endswith(
        f"the service has no model session, so every photo fails. The model '{model}' could "
        "not be loaded; the service's log above says why\n")
    assert err.count(f"'{model}'") == 1
