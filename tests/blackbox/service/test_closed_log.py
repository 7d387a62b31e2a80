"""A caller that reads the listening line and then closes its end of the service's
standard error (as `photo-scorer ... 2>&1 | head -1` does) leaves a service that goes
on serving: the log lines it can no longer write are dropped."""
import base64
import http.client
import json
import subprocess

import log_lines
from conftest import BINARY, FIXTURES, ORT_LIBRARY, ROOT

PHOTO = base64.b64encode((ROOT / "tests" / "reference" / "rgb_600x400.jpg").read_bytes()).decode()


def post_score(port, photos):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    try:
        connection.request("POST", "/score", body=json.dumps({"photos": photos}))
        reply = connection.getresponse()
        return reply.status, json.loads(reply.read())["results"]
    finally:
        connection.close()


def test_service_outlives_a_closed_standard_error(tmp_path):
    service = subprocess.Popen(
        [BINARY, "-port", "0", "-model", FIXTURES / "models" / "first10.onnx",
         "-lib", ORT_LIBRARY, "-cache", tmp_path / "scores.db"],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        marker = log_lines.listening("127.0.0.1:")
        for raw in service.stderr:
            line = raw.decode()
            if marker in line:
                port = int(line.split(marker, 1)[1])
                break
        service.stderr.close()
        # Each failed photo writes a log line into the closed pipe.
        for attempt in range(3):
            status, results = post_score(port, [
                {"id": f"broken-{attempt}", "file_mtime": 1, "jpeg_b64": "AAAA"},
                {"id": f"good-{attempt}", "file_mtime": 1, "jpeg_b64": PHOTO}])
            assert status == 200
            assert [r["score"] == 0 for r in results] == [True, False]
        assert service.poll() is None
    finally:
        service.kill()
        service.wait()
