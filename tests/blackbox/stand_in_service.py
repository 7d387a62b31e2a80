"""A stand-in for the photo-scorer service, to test the client alone: it answers
/health, /model, /score and /shutdown in the service's formats, with the model
description and the score the test chooses, and records the paths it was asked for.

It serves in two ways: inside the test's process (StandInService), for the client's
--server; or as a program, put beside a copy of the client under the service's name
(client_beside_stand_in), which the client then starts as its own service. The
program takes the service's options, says "listening on" as the service does, and
reads what to answer from the environment variable STAND_IN_SERVICE (JSON:
"model", "score", "log" and "record", the file it appends its arguments and the
paths asked to, one JSON text a line).
"""
import http.server
import json
import os
import pathlib
import shutil
import sys
import threading
import time
import urllib.parse

import log_lines

# The reason the service logs for a photo that no model session will serve.
SCORER_UNAVAILABLE = "scorer unavailable: no model session"


def model_reply(path="m.onnx", loaded=True, fits=True, problems=(), orientation=True):
    """A "/model" reply body as the service writes it."""
    return {
        "path": path, "sha256": "0123456789abcdef" if loaded else "", "loaded": loaded,
        "fits": fits, "problems": list(problems),
        "input": {"name": "input", "type": "float", "shape": [1, 3, 224, 224]} if loaded else None,
        "output": {"name": "predictions", "type": "float", "shape": [1, 10]} if loaded else None,
        "ratings": 10 if loaded else 0, "orientation": orientation,
    }


class StandInService:
    """Serves on 127.0.0.1:`port` (0: a port of the system's choosing) on a thread.

    `model` is the "/model" reply (None: 404, as from a service that predates the
    route); `score` is every photo's score (None: every photo fails for want of a
    model session, logged through `log` as the service does)."""

    def __init__(self, model, score=6.5, port=0, log=lambda message: None,
                 record=lambda entry: None):
        self.model = model
        self.score = score
        self.paths = []
        self._log = log
        self._record = record
        self.shut_down = threading.Event()
        self._server = http.server.ThreadingHTTPServer(("127.0.0.1", port), self._handler())
        self._server.daemon_threads = True
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    @property
    def address(self):
        return f"127.0.0.1:{self._server.server_address[1]}"

    def close(self):
        self._server.shutdown()
        self._server.server_close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _answer(self, target, body):
        """(status, content type, body bytes) for a request; routed by the path alone,
        as the service does, and recorded by it."""
        path, _, query = target.partition("?")
        reasons = urllib.parse.parse_qs(query).get("reasons", [""])[-1] in ("1", "true")
        self.paths.append(path)
        self._record({"path": path})
        if path == "/health":
            return 200, "text/plain", b"ok"
        if path == "/model":
            if self.model is None:
                return 404, "text/plain", b"404 page not found\n"
            body = json.dumps(self.model, separators=(",", ":")) + "\n"
            return 200, "application/json", body.encode()
        if path == "/shutdown":
            return 200, "text/plain", b""
        if path == "/score":
            results = []
            for photo in json.loads(body)["photos"]:
                # A cache probe ("-", not base64) is answered 0, as a photo the cache lacks.
                score = 0 if photo["jpeg_b64"] == "-" or self.score is None else self.score
                result = {"id": photo["id"], "score": score, "cached": False}
                if photo["jpeg_b64"] != "-" and self.score is None:
                    self._log(log_lines.score_error(photo["id"], SCORER_UNAVAILABLE))
                    if reasons:
                        result["error"] = SCORER_UNAVAILABLE
                results.append(result)
            return 200, "application/json", json.dumps({"results": results}).encode()
        return 404, "text/plain", b"404 page not found\n"

    def _handler(self):
        stand_in = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def _serve(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length)
                status, kind, reply = stand_in._answer(self.path, body)
                self.send_response(status)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(reply)))
                self.end_headers()
                self.wfile.write(reply)
                self.wfile.flush()
                if self.path.partition("?")[0] == "/shutdown":
                    stand_in.shut_down.set()

            do_GET = do_POST = _serve

            def log_message(self, *args):
                pass

        return Handler


def client_beside_stand_in(folder, client):
    """A copy of `client` in `folder` with the stand-in beside it as "photo-scorer",
    which the copy starts as its own service; gives the copy's path."""
    folder.mkdir(parents=True, exist_ok=True)
    copy = folder / "photo-scorer-client"
    shutil.copy(client, copy)
    service = folder / "photo-scorer"
    here = pathlib.Path(__file__).resolve().parent
    service.write_text("#!/usr/bin/python3\n"
                       "import sys\n"
                       f"sys.path.insert(0, {str(here)!r})\n"
                       "import stand_in_service\n"
                       "stand_in_service.main(sys.argv[1:])\n")
    service.chmod(0o755)
    return copy


def stand_in_config(record, model, score=6.5, log=()):
    """The environment entry that tells the stand-in program what to answer."""
    return {"STAND_IN_SERVICE": json.dumps(
        {"model": model, "score": score, "log": list(log), "record": str(record)})}


def read_record(record):
    """The stand-in program's arguments, and the paths it was asked for, in order."""
    entries = [json.loads(line) for line in pathlib.Path(record).read_text().splitlines()]
    return entries[0]["argv"], [entry["path"] for entry in entries[1:]]


def main(args):
    """The stand-in as a program, taking the service's options."""
    config = json.loads(os.environ["STAND_IN_SERVICE"])
    port = int(args[args.index("--port") + 1])
    lock = threading.Lock()

    def log(message):
        with lock:
            sys.stderr.write(time.strftime("%Y/%m/%d %H:%M:%S ") + message + "\n")
            sys.stderr.flush()

    def record(entry):
        with lock, open(config["record"], "a") as file:
            file.write(json.dumps(entry) + "\n")

    record({"argv": args})
    service = StandInService(config["model"], config["score"], port, log, record)
    for message in config["log"]:
        log(message)
    log(log_lines.listening(service.address))
    service.shut_down.wait()
    service.close()


if __name__ == "__main__":
    main(sys.argv[1:])
