"""The command line and the ways out of start-up, seen from outside: messages,
usage text, exit statuses and the fatal log lines."""
import socket
import subprocess

import pytest

import log_lines
from conftest import BINARY, ORT_LIBRARY

NO_MODEL = "/nonexistent/model.onnx"

# The usage text, a kept wording: spelt out here and in the unit test of its
# layout (src/service/options_test.cpp) alike.
USAGE = (
    "Usage of {program}:\n"
    "  -apply-orientation\n"
    "    \tturn each photo upright by its EXIF orientation before scoring\n"
    "  -cache string\n"
    "    \tpath to score cache SQLite file\n"
    "  -header-timeout seconds\n"
    "    \tseconds a request header may take from its first byte; 0 = no limit (default 30)\n"
    "  -idle-timeout seconds\n"
    "    \tseconds a connection may wait for its next request; 0 = no limit (default 60)\n"
    "  -io-timeout seconds\n"
    "    \tseconds a request body or a reply may go without progress; 0 = no limit"
    " (default 60)\n"
    "  -lib string\n"
    "    \tpath to ONNX Runtime shared library\n"
    "  -model string\n"
    "    \tpath to nima.onnx\n"
    "  -port int\n"
    "    \tHTTP listen port (0 = OS-assigned)\n"
    "  -require-model\n"
    "    \tend at start-up when the model does not load or does not fit\n")


def paths(tmp_path):
    return ["-model", NO_MODEL, "-lib", ORT_LIBRARY, "-cache", str(tmp_path / "scores.db")]


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


@pytest.mark.parametrize("flag", ["-h", "-help", "--h", "--help", "-help=1"])
def test_help_prints_usage_only_and_succeeds(run_binary, flag):
    status, stderr = run_binary([flag, "-bogus"])
    assert (status, stderr) == (0, USAGE.format(program=BINARY))


@pytest.mark.parametrize("args, message", [
    (["-verbose"], "flag provided but not defined: -verbose"),
    (["--verbose=yes"], "flag provided but not defined: -verbose"),
    (["---model=m"], "bad flag syntax: ---model=m"),
    (["-=m"], "bad flag syntax: -=m"),
    (["-lib", "l", "-model"], "flag needs an argument: -model"),
    (["-port", "08"], 'invalid value "08" for flag -port: parse error'),
    (["--port=eighty"], 'invalid value "eighty" for flag -port: parse error'),
    (["-port", "9223372036854775808"],
     'invalid value "9223372036854775808" for flag -port: value out of range'),
    (["-idle-timeout", "-5"], 'invalid value "-5" for flag -idle-timeout: parse error'),
    (["--io-timeout=1m"], 'invalid value "1m" for flag -io-timeout: parse error'),
])
def test_option_errors_print_message_and_usage_with_status_2(run_binary, args, message):
    status, stderr = run_binary(args)
    assert (status, stderr) == (2, message + "\n" + USAGE.format(program=BINARY))


def test_usage_names_the_program_as_invoked():
    done = subprocess.run(["./" + BINARY.name, "-x"], cwd=BINARY.parent,
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
    assert done.returncode == 2
    assert done.stderr.decode().splitlines()[1] == f"Usage of ./{BINARY.name}:"


@pytest.mark.parametrize("args", [
    [],
    ["-model=", "-lib", "l", "-cache", "c.db"],
    ["-lib", "l", "-cache", "c.db"],
    # Parsing stops at the first non-option, so the paths after it are ignored.
    ["serve", "-model", "m", "-lib", "l", "-cache", "c.db"],
    ["--", "-model", "m", "-lib", "l", "-cache", "c.db"],
])
def test_missing_paths_are_fatal_before_anything_is_opened(run_binary, tmp_path, args):
    status, stderr = run_binary(args, cwd=tmp_path)
    assert status == 1
    [line] = stderr.splitlines()
    assert log_lines.TIMESTAMP.match(line), line
    assert log_lines.message(line) == "--model, --lib, and --cache are required"
    assert list(tmp_path.iterdir()) == []


@pytest.mark.parametrize("literal", [
    lambda port: str(port),
    lambda port: hex(port).upper().replace("X", "x"),
    lambda port: "0X" + format(port, "x"),
    lambda port: "0" + format(port, "o"),
    lambda port: "0o" + format(port, "o"),
    lambda port: "0b" + format(port, "b"),
    lambda port: "+" + format(port, "_d"),
])
def test_port_literals(start_service, tmp_path, literal):
    port = free_port()
    service = start_service(["-port", literal(port)] + paths(tmp_path))
    assert service.port == port
    assert service.request("GET", "/health")[2] == b"ok"


def test_port_zero_is_chosen_by_the_system_and_told_once_bound(start_service, tmp_path):
    service = start_service(paths(tmp_path))
    line = service.wait_log(log_lines.LISTENING_ON)
    assert line == log_lines.listening(f"127.0.0.1:{service.port}")
    assert service.port > 0
    assert service.request("GET", "/health")[0] == 200


@pytest.mark.parametrize("port, detail", [
    ("70000", "invalid port"),
    ("-1", "invalid port"),
])
def test_port_out_of_range_fails_to_listen(run_binary, tmp_path, port, detail):
    status, stderr = run_binary(["-port", port] + paths(tmp_path))
    assert status == 1
    [fatal] = [m for m in map(log_lines.message, stderr.splitlines()) if m.startswith("listen: ")]
    assert detail in fatal
    assert log_lines.LISTENING_ON not in stderr


def test_port_in_use_fails_to_listen(run_binary, tmp_path):
    with socket.socket() as taken:
        taken.bind(("127.0.0.1", 0))
        taken.listen()
        port = taken.getsockname()[1]
        status, stderr = run_binary(["-port", str(port)] + paths(tmp_path))
    assert status == 1
    assert log_lines.message(stderr.splitlines()[-1]).startswith("listen: ")
    assert "address already in use" in stderr


def test_cache_folder_is_made_and_a_bad_model_does_not_stop_start_up(start_service, tmp_path):
    cache = tmp_path / "new" / "folder" / "scores.db"
    service = start_service(["-model", NO_MODEL, "-lib", ORT_LIBRARY, "-cache", str(cache)])
    assert cache.exists()
    service.wait_log("scorer: session init failed: ")
    assert all(log_lines.TIMESTAMP.match(line) for line in service.lines)
